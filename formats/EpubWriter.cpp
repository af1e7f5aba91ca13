// The EPUB writer: the document's paragraphs cut into chapter files, each written as XHTML with
// the classes of one style sheet, then the package description, the table of contents and the
// container packed into the book.
//
// The document is never edited: where a paragraph must be split (before a page break inside it),
// the writer works on pieces of paragraphs ("segments"), so nothing needs undoing afterwards and
// a failed export cannot leave a trace in the user's document.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Pictures.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/StateFlags.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/rtf/RtfWriter.h"
#include "foundation/ColorReduce.h"
#include "foundation/ConfigMan.h"
#include "foundation/JpegImage.h"
#include "foundation/PngImage.h"
#include "foundation/Paths.h"
#include "foundation/Zip.h"
#include "formats/Epub.h"
#include "formats/EpubInternal.h"
#include "formats/HtmlColors.h"
#include "formats/PdfExport.h"
#include "formats/XML.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

namespace {

// The largest 32-bit value. Chapter sizes are added up in 64 bits before they are compared with a
// limit, so this value does not make the sums overflow.
constexpr int32_t kNoLimit = 2147483647;
constexpr int32_t kAutoSpacing = -20;     // a space before or after of "auto"
constexpr int32_t kAutoSpaceTwips = 280;  // what "auto" gives between paragraphs
// One past the heading levels 0 to 8. Tests such as "deeper than this heading" also see it as the
// deepest level, so code that means headings must exclude it by name.
constexpr int kNotHeading = 9;

std::string Int(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Pads to three digits so that file names sort in reading order: 7 gives "007". A longer number is
// kept whole, 1234 gives "1234".
std::string Num3(int32_t n) {
  std::string s = Int(n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

// Text for an element's content: & < > escaped, quotation marks kept.
void AppendEscaped(std::string& out, WideStringView s, bool attribute) {
  // Working on the UTF-8 bytes is enough: the characters to escape are ASCII, and the bytes of a
  // longer sequence are 0x80 or above, so no part of one can be taken for markup.
  std::string u = WideToUtf8(s);
  for (char c : u) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      default:
        // Control characters XML cannot hold are dropped.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') break;
        out += c;
    }
  }
}

std::string Escaped(WideStringView s, bool attribute) {
  std::string out;
  AppendEscaped(out, s, attribute);
  return out;
}

// Folds the ASCII capitals of s but leaves the prefix as given, so a prefix must be passed in
// lower case; one with a capital in it would not match anything.
bool StartsWithNoCase(const WideString& s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = s[i], b = prefix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (a != b) return false;
  }
  return true;
}

// A 36-character version-4 UUID.
std::string NewGuid() {
  uint8_t b[16];
  SecureRandomBytes(b, sizeof b);
  // The high half of this byte holds the UUID version and the top two bits of byte 8 the variant;
  // the rest stays random. A random 0xA7 becomes 0x47 here, and 0xFF in byte 8 becomes 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    // Two digits to a byte, so dashes before bytes 4, 6, 8 and 10 give the groups of 8, 4, 4, 4
    // and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kHex[b[i] >> 4];
    s += kHex[b[i] & 15];
  }
  return s;
}

// The attributes the style sheet keeps of a paragraph's format.
constexpr int kKeptParAttrs[] = {TParFormat::FirstIndent,  TParFormat::LeftIndent,    TParFormat::LineSpacing,
                                 TParFormat::LineSpacingRule, TParFormat::RightIndent, TParFormat::Alignment,
                                 TParFormat::KeepWithNext, TParFormat::KeepTogether,  TParFormat::WidowControl,
                                 TParFormat::NoHyphenation, TParFormat::SpaceBefore,  TParFormat::SpaceAfter};

// A character format with the line height of its paragraph: the key of a span class.
struct TRunFormat {
  TCharFormat F;
  int32_t LineHeight;
  // The key is the raw bytes of the format and the line height. Two runs share a class when these
  // bytes agree, so a change to the format that a book would not show must be cleared by
  // RunFormatOf before the key is made, or it makes a class of its own.
  std::string Key() const {
    std::string k(reinterpret_cast<const char*>(&F), sizeof F);
    k.append(reinterpret_cast<const char*>(&LineHeight), sizeof LineHeight);
    return k;
  }
};

// Distinct records with weights; the heaviest is the default.
template <class T>
struct TWeighted {
  // An item's position is its class number in the style sheet and in the chapter files. Items are
  // therefore appended and not moved once the first chapter is written; Weights runs parallel to
  // Items, and Index finds a position by key.
  std::vector<T> Items;
  std::vector<int64_t> Weights;
  std::map<std::string, int32_t> Index;
  // Returns the position of the item, new or known. While formats are collected the weight counts
  // their use; while chapters are written a weight of 0 makes this a lookup that leaves the
  // default as it is, and a format not met before gets the next number.
  int32_t Add(const T& item, const std::string& key, int64_t weight) {
    auto it = Index.find(key);
    if (it != Index.end()) {
      Weights[it->second] += weight;
      return it->second;
    }
    Items.push_back(item);
    Weights.push_back(weight);
    return Index[key] = static_cast<int32_t>(Items.size()) - 1;
  }
  int32_t Heaviest() const {
    int32_t best = 0;
    // The strict comparison gives a tie to the record met first. With nothing recorded the result
    // is still 0, so a caller has to rule out the empty case, as FinishContexts does.
    for (int32_t i = 1; i < static_cast<int32_t>(Weights.size()); ++i)
      if (Weights[i] > Weights[best]) best = i;
    return best;
  }
};

std::string ParKey(const TParFormat& f) { return std::string(reinterpret_cast<const char*>(f.Bytes), kParFormatSize); }

// The styles of one tag: context 0 for body text and 1 to 9 for the headings. CollectFormats fills
// it, FinishContexts picks the default that becomes the tag's own rule, the chapter writer looks
// classes up, and StyleSheet finally prints them.
struct TStyleContext {
  TWeighted<TParFormat> Pars;
  TWeighted<TRunFormat> Chars;
  // Negative while the context has no character format; StyleSheet then leaves out its tag rule
  // and paragraph classes.
  int32_t Default = -1;
  std::vector<bool> EqualsDefault;
  TCharFormat DefaultFormat{};
  // In half-points, the base for lengths written in em. An undefined or zero size counts as 24,
  // that is 12 points, so a division by it stays possible.
  int32_t Size() const { return DefaultFormat.Size > 0 && DefaultFormat.Size != kUndefined32 ? DefaultFormat.Size : 24; }
};

// A piece of a paragraph: positions [Start, End) of paragraph Par. Only the last piece of a
// paragraph holds its mark; the others count one position more for the mark they stand for.
struct TSeg {
  int32_t Par;
  int32_t Start;
  int32_t End;
  bool HasMark;
  // A paragraph of length 10 cut at 4 gives [0, 4) with length 5 and [4, 10) with length 6: the
  // first piece will be written as a paragraph too, so it counts a mark of its own.
  int32_t Length() const { return End - Start + (HasMark ? 0 : 1); }
};

// A stretch of segments that starts at First and runs to the next entry's First. After
// MergeChapters several entries can share one file; the merged ones stay in the list because the
// table of contents still needs their titles and places.
struct TChapter {
  std::string Name;  // "001.html", "notes.html", "notes2.html"; a merged chapter's "file#ncxN"
  int32_t First = 0;  // segment index
  WideString Title;
  int64_t Size = 0;
  // The text of a merged entry is written into the file of the nearest entry before it that is not
  // merged, and its Name points to an anchor there. The first entry of the book is kept unmerged,
  // so such a file exists.
  bool Merged = false;
};

// One item of a segment's walk: a character (Code < 0) or an inline code.
struct TItem {
  int Kind;  // -1: a character
  int32_t Value;
  // Counted from the start of the segment, not of the paragraph.
  int32_t Pos;
};

// Writes one book in one or more passes over the same document. Pass sets up the structure, then
// the styles, the chapter files and the package, and each stage reads the members filled by those
// before it, so the order of the calls in Pass matters. State that belongs to one pass is cleared
// at its start, which lets SaveAsEbook run another with a smaller limit.
class TEpubWriter {
 public:
  // The document, metadata and options are held by reference and must outlive the writer. The
  // identifier is copied, so the passes of one export write the same one.
  TEpubWriter(TDoc& doc, const TEbookMetadata& meta, const TEbookOptions& options, const std::string& identifier)
      : doc_(doc), meta_(meta), opt_(options), identifier_(identifier) {}

  // The limit is in document positions, while the result gives file sizes in bytes; SaveAsEbook
  // uses the second to correct the first.
  TEpubPassResult Pass(int32_t limit, const WideString& output);

 private:
  // ---- Structure
  void MakeSegments();
  void Walk(int32_t seg, const std::function<void(const TItem&, const TCharFormat&)>& f);
  int32_t HeadingLevel(int32_t seg) const;
  char16_t FirstChar(int32_t seg) const;
  bool IsChapterBreak(int32_t seg) const;
  bool IsHiddenHeading(int32_t seg) const;
  bool NeedsBreakBefore(int32_t seg) const;
  bool InTableAfterFirst(int32_t seg) const;
  bool IsPicturePage(int32_t seg) const;
  bool IsPictureChapterStart(int32_t seg) const;
  void SplitChapters(int32_t limit);
  void MergeChapters(int32_t limit);
  void AddNotesChapters(int32_t limit);
  int32_t ChapterOfSeg(int32_t seg) const;
  int32_t ChapterEnd(int32_t chapter) const;
  WideString SegText(int32_t seg);
  int32_t BookLanguage();

  // ---- Styles
  int32_t ContextOf(int32_t seg) const;
  TParFormat SegParFormat(int32_t seg) const;
  int32_t SegBackground(int32_t seg) const;
  TRunFormat RunFormatOf(const TCharFormat& raw, int32_t seg) const;
  void CollectFormats();
  void FinishContexts();
  std::string StyleSheet() const;
  int32_t ClassOf(int32_t context, const TRunFormat& f);

  // ---- Chapter files
  int64_t WriteChapterFile(int32_t chapter);
  void WriteParagraphs(int32_t firstSeg, int32_t endSeg, std::string& out);
  void WriteParagraph(int32_t seg, std::string& out);
  void FlushText(std::string& out);
  void WriteTextRun(const WideString& text, const TCharFormat& raw, std::string& out);
  std::string FieldTargetHref(TField* field) const;
  std::string BookmarkHref(TField* bookmark) const;
  WideString NoteNumber(TField* mark) const;
  std::string SafeLinkTarget(TField* field);

  // ---- Tables, pictures, rules and symbol images
  void WriteTable(int32_t firstSeg, int32_t endSeg, std::string& out);
  void WritePicture(TShape* shape, std::string& out);
  std::string RuleMarkup(TShape* shape, int32_t seg);
  std::string SymbolGlyphImage(const TCharFormat& format, char16_t c);
  // Saves an image file under images/ unless an equal one was written (then its name); adds
  // the manifest item of a new one.
  std::string StoreImage(const std::string& id, const std::string& extension, const std::string& bytes, bool reuse);
  void FindCover();
  bool IsCover(const TShape* shape) const { return shape && shape == cover_; }

  // ---- Package
  void WriteFonts();
  void WritePackage(const WideString& folder);
  void SaveFile(const std::string& name, const std::string& data);

  TDoc& doc_;
  const TEbookMetadata& meta_;
  const TEbookOptions& opt_;
  const std::string identifier_;
  WideString ops_;  // the work folder's "Ops/"
  std::string language_ = "en";
  int32_t primaryLanguage_ = 9;
  int32_t baseHeading_ = 0;
  int32_t bodySegs_ = 0;  // segments of the body: [0, bodySegs_)
  std::vector<TSeg> segs_;
  // Indexed by paragraph; -1 marks a paragraph after the notes, which is not part of the book, so
  // links to it come out empty.
  std::vector<int32_t> firstSegOfPar_;
  // Heading level of each segment counted from the shallowest heading used, or kNotHeading.
  // Headings inside tables are stored as kNotHeading and so start no chapter.
  std::vector<int8_t> level_;
  std::vector<TChapter> chapters_;
  std::vector<int32_t> chapterOfSeg_;
  // WriteParagraph looks segments up here by binary search, so the order must stay ascending;
  // MergeChapters gets it by appending in chapter order.
  std::vector<int32_t> mergedStarts_;  // first segments of merged chapters (sorted)
  int32_t notesChapter_ = -1, lastChapter_ = -1;
  bool singleSpaced_ = true;
  // The guide's targets: the table of contents (a bookmark, or the field itself) and the text.
  TField* tocField_ = nullptr;
  TField* tocTarget_ = nullptr;
  TField* textTarget_ = nullptr;
  void FindGuideTargets();
  TStyleContext contexts_[10];
  std::vector<std::pair<WideString, int32_t>> fontFiles_;  // face + style digit, file number
  std::vector<std::string> fontRules_;
  std::vector<int32_t> fontManifest_;
  std::map<int32_t, int32_t> continuousNumbers_;  // note mark handle -> place among its kind
  // HTML lists: the item flag of each segment, the list-item classes, and the open levels.
  std::vector<bool> listItem_;
  TWeighted<TParFormat> listItems_;
  std::vector<std::string> listItemTypes_;
  TAutoList* openList_ = nullptr;
  std::vector<std::string> openLevels_;
  int32_t lastListNumber_ = 0;
  void ChooseListItems();
  void CloseLists(std::string& out);
  void OpenListItem(int32_t seg, std::string& out);

  // Images, table-cell and rule classes of the pass.
  struct TImageItem {
    std::string Id, Href, Type;
  };
  struct TStoredImage {
    std::string Name;
    std::string Bytes;
  };
  struct TSymbolGlyph {
    char16_t Char;
    WideString Face;
    int32_t Size;
    bool Bold, Italic;
    int32_t Color;
    std::string File;
  };
  std::vector<TImageItem> images_;
  std::vector<TStoredImage> storedImages_;
  std::vector<TSymbolGlyph> glyphs_;
  std::vector<std::string> cellClasses_, ruleClasses_;
  int32_t imageCounter_ = 0;
  TShape* cover_ = nullptr;
  int32_t coverPar_ = -1;
  std::string coverFile_;   // the cover chapter's file, when the cover was written in one
  bool coverPage_ = false;  // the chapter being written is the cover page
  bool pictureChapter_ = false;

  // Writing state of the current chapter and paragraph.
  int32_t chapter_ = -1;
  int32_t context_ = 0;
  // Anchors of paragraphs that write nothing, such as hidden headings. The next paragraph that
  // opens an element takes them, or a closing paragraph at the end of the file, so links to them
  // still find a target.
  std::vector<std::string> pendingAnchors_;
  // The field whose link element is open. Links must not nest in XHTML, so while this is set other
  // fields open no link, and their anchors are written as spans.
  TField* openLink_ = nullptr;
  TField* noteBody_ = nullptr;   // the note whose text is being written
  TField* numberDue_ = nullptr;  // a note mark whose number follows its codes
  TField* dropCap_ = nullptr;    // the drop cap whose span is open
  TField* dropResult_ = nullptr;  // a note reference whose stored result is not written
  bool numberBackLink_ = false;
  // Text gathered but not yet written, with its common format in pendingFormat_. Any code that
  // appends markup to the output must call FlushText first, or the markup would come before the
  // text it follows.
  WideString pending_;
  TCharFormat pendingFormat_{};
  int32_t seg_ = 0;
  bool atLineStart_ = true;
};

// ---------------------------------------------------------------------------------------------
// Segments and the walk through them

void TEpubWriter::MakeSegments() {
  segs_.clear();
  const int32_t count = doc_.ParCount();
  firstSegOfPar_.assign(count, -1);
  // The body and the stories up to the end of the second note story are cut into segments;
  // paragraphs after that get none.
  const int32_t bodyLast = doc_.GetStoryLastPar(0);
  const int32_t notesLast = doc_.GetStoryLastPar(2);
  for (int32_t p = 0; p <= std::min(notesLast, count - 1); ++p) {
    if (p == bodyLast + 1) bodySegs_ = static_cast<int32_t>(segs_.size());
    firstSegOfPar_[p] = static_cast<int32_t>(segs_.size());
    TPar& par = *doc_.Par(p);
    // Positions of page breaks: each starts a piece of its own. An inline rule, and in the body
    // outside tables a picture sized to the page, is a piece of its own too.
    std::vector<int32_t> cuts;
    // An object that is alone with its paragraph mark already has a segment to itself, so it needs
    // no cuts.
    const bool splitsObjects = par.Length > 2;
    const bool bodyText = p <= bodyLast && !doc_.IsTablePar(p);
    int32_t pos = 0;
    // b walks the bytes and pos the character positions. A character takes two bytes and one
    // position; an inline code takes kInlineCodeSize bytes and a position only if it stands for an
    // object.
    for (int32_t b = 0; b + 2 <= par.Text.Size;) {
      if (IsInlineCodeAt(par.Text, b)) {
        const uint8_t kind = InlineCodeKind(par.Text, b);
        if (kind == icSpecialChar && InlineCodeValue(par.Text, b) == scPageBreak) {
          // A break at the front of an ordinary paragraph needs no cut, since the paragraph starts
          // a segment anyway. At the start of a story the cut at 0 puts an empty piece [0, 0)
          // before the break, so the break has a page in front of it.
          const bool storyStart = p == 0 || doc_.GetStoryOfPar(p - 1) != doc_.GetStoryOfPar(p);
          if (pos > 0 || storyStart) cuts.push_back(pos);
        }
        if (kind == icShape && splitsObjects) {
          TShape* shape = HandleTo<TShape>(static_cast<THandle32>(InlineCodeValue(par.Text, b)));
          if (shape && (shape->IsHorizontalRule() || (bodyText && shape->Props.AltScaleFlag))) {
            // With "ab", a rule, "cd" and the mark, the rule is at position 2 of 6, and the cuts
            // at 2 and 3 give [0, 2), [2, 3) and [3, 6).
            if (pos > 0) cuts.push_back(pos);
            // Nothing but the mark after it: the piece keeps the mark.
            if (pos + 1 < par.Length - 1) cuts.push_back(pos + 1);
          }
        }
        if (IsObjectCodeKind(kind)) ++pos;
        b += kInlineCodeSize;
      } else {
        ++pos;
        b += 2;
      }
    }
    std::sort(cuts.begin(), cuts.end());
    // Two objects side by side both ask for the cut between them; without this step the second
    // copy would make an empty piece.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    int32_t start = 0;
    for (int32_t c : cuts) {
      segs_.push_back({p, start, c, false});
      start = c;
    }
    // The last piece runs to the end and keeps the mark. A paragraph without cuts passes through
    // here once, so each paragraph of the book has at least one segment.
    segs_.push_back({p, start, par.Length, true});
  }
  // Without notes the loop does not reach a paragraph after the body, so the end of the body is
  // set here.
  if (bodyLast >= notesLast) bodySegs_ = static_cast<int32_t>(segs_.size());
}

// Calls f for the characters and codes of one segment with the character format in force there.
// The scan begins at the start of the paragraph even for a later piece, because format codes hold
// until they are changed and those before the piece still apply to it.
void TEpubWriter::Walk(int32_t seg, const std::function<void(const TItem&, const TCharFormat&)>& f) {
  const TSeg& s = segs_[seg];
  TPar& par = *doc_.Par(s.Par);
  TCharFormat fmt;
  SetDefaultCharFormat(fmt);
  int32_t pos = 0;
  for (int32_t b = 0; b + 2 <= par.Text.Size;) {
    // Codes without a position that stand at a cut go to the piece that begins there. Those at the
    // very end of the paragraph have no later piece, so the piece with the mark takes them;
    // otherwise a field ending there would not be closed.
    const bool inside = pos >= s.Start && (pos < s.End || (s.HasMark && pos == s.End));
    if (IsInlineCodeAt(par.Text, b)) {
      const uint8_t kind = InlineCodeKind(par.Text, b);
      const int32_t value = InlineCodeValue(par.Text, b);
      if (IsFormatCodeKind(kind)) fmt.Set(kind, value);
      // The format is updated before the call, so f sees a format code with its effect already in
      // place.
      if (inside && (pos < s.End || !IsObjectCodeKind(kind))) f(TItem{kind, value, pos - s.Start}, fmt);
      if (IsObjectCodeKind(kind)) ++pos;
      b += kInlineCodeSize;
    } else {
      if (pos >= s.Start && pos < s.End) f(TItem{-1, GetLE16(par.Text.Data + b), pos - s.Start}, fmt);
      ++pos;
      b += 2;
    }
    if (pos > s.End && !s.HasMark) break;
  }
}

char16_t TEpubWriter::FirstChar(int32_t seg) const {
  const TSeg& s = segs_[seg];
  // An empty piece has no character of its own; the one at its start belongs to the next piece.
  if (s.End <= s.Start) return 0;
  return doc_.CharAt(s.Par, s.Start);
}

int32_t TEpubWriter::HeadingLevel(int32_t seg) const { return level_[seg]; }

bool TEpubWriter::IsChapterBreak(int32_t seg) const {
  const TSeg& s = segs_[seg];
  // Length 2 covers both forms of a break standing alone: the break with the real paragraph mark,
  // and a cut piece with the break and the mark it counts for.
  if (s.Length() != 2 || FirstChar(seg) != scPageBreak) return false;
  const TPar& par = *doc_.Par(s.Par);
  // Such a segment writes no text, so a paragraph with anchored objects does not count as one, or
  // its pictures would be lost.
  return !par.HasAnchoredObjects();
}

// A body heading in strikethrough: it gives a chapter its title for the table of contents, but
// WriteParagraph writes nothing of it except anchors. A leading page break is stepped over before
// the format is read, and a heading too short to have that position is not hidden.
bool TEpubWriter::IsHiddenHeading(int32_t seg) const {
  if (seg >= bodySegs_ || HeadingLevel(seg) == kNotHeading) return false;
  const TSeg& s = segs_[seg];
  const int32_t offset = s.Start + (FirstChar(seg) == scPageBreak ? 2 : 1);
  if (offset >= doc_.ParLength(s.Par)) return false;
  return doc_.GetCharAttr(s.Par, offset, caStrike) == 1;
}

// True for a body segment outside tables that begins with the cover or with a picture sized to the
// page. It compares with cover_, so FindCover must have run before the chapters are split.
bool TEpubWriter::IsPicturePage(int32_t seg) const {
  const TSeg& s = segs_[seg];
  if (seg >= bodySegs_ || s.End <= s.Start || doc_.IsTablePar(s.Par)) return false;
  TPar& par = *doc_.Par(s.Par);
  const int32_t b = par.PosToByte(s.Start);
  if (!IsInlineCodeAt(par.Text, b) || InlineCodeKind(par.Text, b) != icShape) return false;
  TShape* shape = HandleTo<TShape>(static_cast<THandle32>(InlineCodeValue(par.Text, b)));
  return shape && !shape->IsHorizontalRule() && (shape->Props.AltScaleFlag || IsCover(shape));
}

bool TEpubWriter::IsPictureChapterStart(int32_t seg) const {
  if (IsPicturePage(seg)) return true;
  // A hidden heading or a lone page break in front of a picture page belongs with it:
  // SplitChapters puts both into one chapter, which then starts at the heading or the break.
  return (IsHiddenHeading(seg) || IsChapterBreak(seg)) && seg + 1 < bodySegs_ && IsPicturePage(seg + 1);
}

bool TEpubWriter::InTableAfterFirst(int32_t seg) const {
  const int32_t p = segs_[seg].Par;
  return doc_.IsTablePar(p) && doc_.GetTableFirstPar(p) != p;
}

// Tells whether a segment must open a new page, and so a new file. MergeChapters relies on it to
// keep files apart, and Pass uses it to count splits that no break asked for.
bool TEpubWriter::NeedsBreakBefore(int32_t seg) const {
  const TSeg& s = segs_[seg];
  // Inside a table just the first segment can ask for a break; anywhere else it would cut the
  // table in two.
  if (doc_.IsTablePar(s.Par) && (doc_.GetTableFirstPar(s.Par) != s.Par || s.Start > 0)) return false;
  const TPar& par = *doc_.Par(s.Par);
  if (s.Start == 0 && par.Format.Get(TParFormat::PageBreakBefore) == 1) return true;
  const char16_t first = FirstChar(seg);
  if (first == scColumnBreak) return true;
  const int32_t story = doc_.GetStoryOfPar(s.Par);
  const bool lastOfStory = s.HasMark && s.Par == doc_.GetStoryLastPar(story);
  // A break standing alone does not start a page itself; the segment after it does, by the test on
  // its predecessor below. The last one of a story has no segment after it there, so it takes the
  // break itself.
  if (first == scPageBreak && (s.Length() > 2 || lastOfStory)) return true;
  const bool storyStart = seg == 0 || doc_.GetStoryOfPar(segs_[seg - 1].Par) != story;
  if (!storyStart && IsChapterBreak(seg - 1)) return true;
  if (!storyStart && segs_[seg - 1].HasMark) {
    if (TSection* section = doc_.Par(segs_[seg - 1].Par)->GetEndObject())
      if (section->BreakKind >= 1 && section->BreakKind <= 3) return true;
  }
  // A heading that ends the body with notes behind it gets its own page.
  if (bodySegs_ < static_cast<int32_t>(segs_.size()) && seg == bodySegs_ - 1 && HeadingLevel(seg) != kNotHeading)
    return true;
  return false;
}

// The plain text of a segment, used as a chapter title. Tabs and no-break spaces become spaces,
// other codes are dropped, and the ends are trimmed.
WideString TEpubWriter::SegText(int32_t seg) {
  WideString text;
  Walk(seg, [&](const TItem& it, const TCharFormat&) {
    if (it.Kind < 0 && it.Value >= 32) text += static_cast<char16_t>(it.Value);
    else if (it.Kind == icSpecialChar && (it.Value == scTab || it.Value == scNoBreakSpace)) text += u' ';
  });
  const TSeg& s = segs_[seg];
  if (s.Start == 0) {
    TPar& par = *doc_.Par(s.Par);
    if (par.IsNumbered()) {
      WideString label = par.GetListLabelText();
      while (!label.empty() && (label.back() == u'\t' || label.back() < 32)) label.pop_back();
      // The list label leads the title, so a heading numbered "1." with the text "Intro" gives "1.
      // Intro". Later pieces of a cut paragraph skip this, as the label belongs to its start.
      if (!label.empty()) text = label + u' ' + text;
    }
  }
  const size_t a = text.find_first_not_of(u' ');
  if (a == WideString::npos) return WideString();
  return text.substr(a, text.find_last_not_of(u' ') - a + 1);
}

int32_t TEpubWriter::BookLanguage() {
  std::map<int32_t, int64_t> counts;
  for (int32_t i = 0; i < static_cast<int32_t>(segs_.size()); ++i)
    Walk(i, [&](const TItem& it, const TCharFormat& f) {
      // The low ten bits of a language number hold the primary language, so regional forms of one
      // language are counted together.
      if (it.Kind < 0 && f.Language != kUndefined32) ++counts[f.Language & 0x3FF];
    });
  // The result when no character names a language, the same value primaryLanguage_ starts with.
  // The counts are visited in ascending order and a tie keeps the earlier one, so the lower
  // language number wins.
  int32_t best = 9;
  int64_t most = -1;
  for (auto& [lang, n] : counts)
    if (n > most && lang > 0) {
      most = n;
      best = lang;
    }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Chapters

void TEpubWriter::SplitChapters(int32_t limit) {
  // A first cut of the body: a new entry starts at a heading, at a break, around a picture page
  // and where the limit is reached. These entries are small on purpose; MergeChapters then joins
  // those that can share a file.
  chapters_.clear();
  int32_t number = 0;
  for (int32_t seg = 0; seg < bodySegs_;) {
    TChapter c;
    c.First = seg;
    c.Size = segs_[seg].Length();
    int32_t next = seg + 1;
    // A picture page is a chapter of its own.
    while (next < bodySegs_ && !IsPicturePage(seg)) {
      if (HeadingLevel(next) != kNotHeading || NeedsBreakBefore(next) || IsPicturePage(next)) break;
      // The limit is tested before a segment is added, so an entry has at least one segment, and
      // one longer than the limit stands alone and exceeds it. Within a table the limit is
      // ignored.
      if (c.Size + segs_[next].Length() > limit && !InTableAfterFirst(next)) break;
      c.Size += segs_[next].Length();
      ++next;
    }
    // A hidden heading or chapter break alone before a picture page shares its chapter.
    if (next == seg + 1 && next < bodySegs_ && (IsHiddenHeading(seg) || IsChapterBreak(seg)) && IsPicturePage(next)) {
      c.Size += segs_[next].Length();
      ++next;
    }
    // A provisional name: MergeChapters numbers the files again once it knows which entries are
    // joined.
    c.Name = Num3(++number) + ".html";
    // Entries that start with plain text or a picture page stay untitled here. Pass later names
    // the first one and those that start with a hidden heading; the table of contents leaves out
    // the rest.
    if (HeadingLevel(seg) != kNotHeading && !IsPicturePage(seg)) c.Title = SegText(seg);
    chapters_.push_back(c);
    seg = next;
  }
}

void TEpubWriter::MergeChapters(int32_t limit) {
  const int32_t n = static_cast<int32_t>(chapters_.size());
  if (n == 0) return;
  std::vector<bool> newPage(n);
  // Marks the entries that must begin a file: the first, those after a break, picture pages, and
  // whatever follows a picture page, so that the picture keeps its page to itself.
  for (int32_t i = 0; i < n; ++i)
    newPage[i] = i == 0 || NeedsBreakBefore(chapters_[i].First) || IsPictureChapterStart(chapters_[i].First) ||
                 IsPictureChapterStart(chapters_[i - 1].First);
  auto merge = [&](int32_t i) { chapters_[i].Merged = true; };
  auto level = [&](int32_t i) { return HeadingLevel(chapters_[i].First); };
  // A sub-heading directly under its heading stays in its heading's file.
  for (int32_t i = n - 1; i >= 1; --i) {
    const int32_t L = level(i);
    if (newPage[i] || L == kNotHeading) continue;
    // A level 1 heading straight after a level 0 heading is merged, so no file holds a bare
    // heading. If the segment before is text its level is kNotHeading, which is not below L, and
    // nothing happens.
    const int32_t prevSeg = chapters_[i].First - 1;
    if (prevSeg >= 0 && HeadingLevel(prevSeg) < L) merge(i);
  }
  // Runs of chapters between page breaks that fit within the limit are one file each.
  bool allFit = true;
  for (int32_t i = 0; i < n && allFit;) {
    int64_t size = chapters_[i].Size;
    int32_t j = i + 1;
    while (j < n && !newPage[j]) size += chapters_[j++].Size;
    // One run over the limit settles the question for the whole book, so the scan stops there and
    // the choice by headings below is used.
    allFit = size <= limit;
    i = j;
  }
  if (allFit) {
    for (int32_t i = 1; i < n; ++i)
      if (!newPage[i]) merge(i);
  } else {
    // Otherwise each heading chapter takes the chapters below it (not top-level headings, no
    // page break) as far as the limit allows.
    bool runsFit = true;
    // Checks beforehand whether each heading can take its whole run. If so the limit need not be
    // looked at again; if not, the loop below stops each heading at the last chapter that still
    // fits.
    for (int32_t i = 0; i < n; ++i) {
      if (level(i) == kNotHeading) continue;
      int64_t size = chapters_[i].Size;
      // Level 0 ends the run, so a top-level heading starts a file. Text without a heading has
      // level 9 and is taken along.
      for (int32_t j = i + 1; j < n && !newPage[j] && level(j) >= 1; ++j) size += chapters_[j].Size;
      if (size > limit) runsFit = false;
    }
    for (int32_t i = 0; i < n; ++i) {
      if (level(i) == kNotHeading) continue;
      int64_t size = chapters_[i].Size;
      for (int32_t j = i + 1; j < n && !newPage[j] && level(j) >= 1; ++j) {
        if (!runsFit && size + chapters_[j].Size > limit) break;
        size += chapters_[j].Size;
        merge(j);
      }
    }
  }
  // Tables are never cut.
  for (int32_t i = 1; i < n; ++i)
    if (InTableAfterFirst(chapters_[i].First)) merge(i);
  // Names.
  int32_t number = 0;
  // The name of the last file begun. A merged entry adds its first segment as an anchor: segment
  // 57 in the third file gives "003.html#ncx57", and WriteParagraph writes that anchor when it
  // reaches segment 57.
  std::string current;
  mergedStarts_.clear();
  for (int32_t i = 0; i < n; ++i) {
    if (chapters_[i].Merged && i > 0) {
      mergedStarts_.push_back(chapters_[i].First);
      chapters_[i].Name = current + "#ncx" + Int(chapters_[i].First);
    } else {
      chapters_[i].Merged = false;
      current = chapters_[i].Name = Num3(++number) + ".html";
    }
  }
}

// Places the segments after the body into notes files of at most the limit each, unless one
// segment alone is longer. MergeChapters must have run, since this step looks for the last file
// and changes names that are already final.
void TEpubWriter::AddNotesChapters(int32_t limit) {
  const int32_t total = static_cast<int32_t>(segs_.size());
  notesChapter_ = -1;
  if (bodySegs_ >= total) {
    lastChapter_ = static_cast<int32_t>(chapters_.size()) - 1;
    return;
  }
  // The last file of the body takes the notes when it holds no heading.
  int32_t last = static_cast<int32_t>(chapters_.size()) - 1;
  while (last > 0 && chapters_[last].Merged) --last;
  // Without a body chapter there is nothing to take the notes, which is treated like a heading and
  // gives them a file of their own.
  bool heading = last < 0;
  for (int32_t s = last >= 0 ? chapters_[last].First : 0; s < bodySegs_ && !heading; ++s)
    heading = HeadingLevel(s) != kNotHeading;
  int32_t seg = bodySegs_;
  int32_t chunk = 0;
  while (seg < total) {
    int64_t size = segs_[seg].Length();
    int32_t next = seg + 1;
    while (next < total && size + segs_[next].Length() <= limit) size += segs_[next++].Length();
    // The first portion gets no entry of its own here. ChapterEnd lets the last body file run on
    // to the next unmerged entry, so these segments are written with it, and the file is just
    // renamed.
    if (chunk == 0 && !heading) {
      // Chapters after the last file were merged into it; they keep pointing into it.
      for (int32_t i = last + 1; i < static_cast<int32_t>(chapters_.size()); ++i) {
        const size_t hash = chapters_[i].Name.find('#');
        chapters_[i].Name = "notes.html" + chapters_[i].Name.substr(hash);
      }
      chapters_[last].Name = "notes.html";
      notesChapter_ = last;
    } else {
      TChapter c;
      c.First = seg;
      c.Size = size;
      // The portions are named "notes.html", "notes2.html", "notes3.html" and so on.
      c.Name = chunk == 0 ? "notes.html" : "notes" + Int(chunk + 1) + ".html";
      chapters_.push_back(c);
      if (chunk == 0) notesChapter_ = static_cast<int32_t>(chapters_.size()) - 1;
    }
    ++chunk;
    seg = next;
  }
  lastChapter_ = static_cast<int32_t>(chapters_.size()) - 1;
}

int32_t TEpubWriter::ChapterOfSeg(int32_t seg) const {
  if (seg < 0 || seg >= static_cast<int32_t>(chapterOfSeg_.size())) return -1;
  return chapterOfSeg_[seg];
}

int32_t TEpubWriter::ChapterEnd(int32_t chapter) const {
  // Merged entries are passed over, since their segments belong to this file. The last file runs
  // to the end of the segments.
  for (int32_t i = chapter + 1; i < static_cast<int32_t>(chapters_.size()); ++i)
    if (!chapters_[i].Merged) return chapters_[i].First;
  return static_cast<int32_t>(segs_.size());
}

// ---------------------------------------------------------------------------------------------
// Style contexts

int32_t TEpubWriter::ContextOf(int32_t seg) const {
  const int32_t L = HeadingLevel(seg);
  // Level 0 gives context 1, the tag h1, and level 8 gives h9; text without a heading level gives
  // context 0.
  return L == kNotHeading ? 0 : L + 1;
}

// The paragraph format a segment is written with, cut down to the kept attributes. CollectFormats
// and WriteParagraph both call it and must get the same bytes for a segment, or the paragraph
// would be given a class beyond those collected.
TParFormat TEpubWriter::SegParFormat(int32_t seg) const {
  const TSeg& s = segs_[seg];
  const TPar& par = *doc_.Par(s.Par);
  TParFormat f;
  ClearParFormat(f);
  for (int a : kKeptParAttrs) CopyParAttr(f, a, par.Format);
  // The space the layout worked out takes the place of the stored one, which may be "auto".
  if (par.ResolvedSpaceBefore != TPar::kSpaceUnresolved) f.Set(TParFormat::SpaceBefore, par.ResolvedSpaceBefore);
  if (par.ResolvedSpaceAfter != TPar::kSpaceUnresolved) f.Set(TParFormat::SpaceAfter, par.ResolvedSpaceAfter);
  // An automatic space the layout left unresolved is the usual gap; none opens a story.
  for (int a : {TParFormat::SpaceBefore, TParFormat::SpaceAfter})
    if (f.Get(a) == kAutoSpacing) f.Set(a, kAutoSpaceTwips);
  // Looks at the paragraph's own format, because in f the automatic value has by now been
  // replaced. This is how a story's first paragraph gets no gap on top.
  if (par.Format.Get(TParFormat::SpaceBefore) == kAutoSpacing && s.Par == doc_.GetStoryFirstPar(doc_.GetStoryOfPar(s.Par)))
    f.Set(TParFormat::SpaceBefore, 0);
  // The gap of a cut paragraph stays at its outer ends: with 240 twips before and after, the first
  // of two pieces keeps 240 before and none after, the second none before and 240 after.
  if (s.Start > 0) f.Set(TParFormat::SpaceBefore, 0);
  if (!s.HasMark) f.Set(TParFormat::SpaceAfter, 0);
  if (IsPicturePage(seg)) {
    f.Set(TParFormat::SpaceBefore, 0);
    f.Set(TParFormat::SpaceAfter, 0);
    f.Set(TParFormat::Alignment, 1);
  }
  return f;
}

// The background the text of a segment stands on: its paragraph's shading, else its table
// cell's; kAutoColor for none.
int32_t TEpubWriter::SegBackground(int32_t seg) const {
  const int32_t p = segs_[seg].Par;
  const int32_t shading = doc_.Par(p)->Format.Get(TParFormat::Shading);
  if (shading != kUndefined32 && shading >= 0 && shading != kAutoColor) return shading;
  if (doc_.IsTablePar(p))
    if (TTableRow* row = doc_.GetTableRow(p)) {
      const int32_t cell = doc_.GetCellIndex(p);
      if (cell >= 0 && cell < row->Format.CellCount) {
        const uint32_t c = row->Format.Cells[cell].Shading;
        // A value with something in its top byte is not a plain colour and counts as no shading.
        if (!(c & 0xFF000000u)) return static_cast<int32_t>(c);
      }
    }
  return kAutoColor;
}

// The format a run is written with: cleaned of what a book cannot show.
TRunFormat TEpubWriter::RunFormatOf(const TCharFormat& raw, int32_t seg) const {
  TCharFormat f = raw;
  // Must come before NormalizeCharFormatForEbook, which turns an automatic colour into black. Here
  // the colour is still chosen for the background, so text on dark shading stays readable.
  if (f.Color == kAutoColor) f.Color = static_cast<int32_t>(EbookTextColor(f.Color, SegBackground(seg)));
  NormalizeCharFormatForEbook(f, opt_.FontSave);
  int32_t lineHeight = kUndefined32;
  // In a book spaced singly throughout, the line height would say nothing and split otherwise
  // equal formats into separate classes, so it stays undefined. CollectFormats must have set
  // singleSpaced_ before this is called.
  if (!singleSpaced_) {
    const TParFormat& pf = doc_.Par(segs_[seg].Par)->Format;
    if (pf.Get(TParFormat::LineSpacingRule) == 1 && pf.Get(TParFormat::LineSpacing) != kUndefined32)
      lineHeight = pf.Get(TParFormat::LineSpacing);
  }
  return TRunFormat{f, lineHeight};
}

// Counts the formats the book uses, so that the most common one of each context can be the tag's
// own rule and need no spans. On the way it also numbers the notes through the book.
void TEpubWriter::CollectFormats() {
  for (auto& c : contexts_) c = TStyleContext{};
  singleSpaced_ = true;
  for (const TSeg& s : segs_) {
    const TParFormat& pf = doc_.Par(s.Par)->Format;
    const int32_t rule = pf.Get(TParFormat::LineSpacingRule), spacing = pf.Get(TParFormat::LineSpacing);
    // A spacing of 240 under rule 1, or values left undefined, is single spacing; one segment with
    // anything else clears the flag for the whole book.
    if (!((rule == 1 || rule == kUndefined32) && (spacing == 240 || spacing == kUndefined32))) singleSpaced_ = false;
  }
  int32_t footnotes = 0, endnotes = 0;
  for (int32_t seg = 0; seg < static_cast<int32_t>(segs_.size()); ++seg) {
    TStyleContext& ctx = contexts_[ContextOf(seg)];
    const TParFormat pf = SegParFormat(seg);
    ctx.Pars.Add(pf, ParKey(pf), 1);
    auto addRun = [&](const TCharFormat& raw, int64_t weight) {
      TRunFormat r = RunFormatOf(raw, seg);
      ctx.Chars.Add(r, r.Key(), weight);
      if (raw.SmallCaps == 1 && raw.Size != kUndefined32) {
        TCharFormat small = raw;
        // FlushText writes the lower-case letters of small capitals at 80 per cent, 24 becoming
        // 19, so that smaller format is counted too. The weight of the run goes to both sizes.
        small.Size = raw.Size * 80 / 100;
        TRunFormat rs = RunFormatOf(small, seg);
        ctx.Chars.Add(rs, rs.Key(), weight);
      }
    };
    TCharFormat runFormat{};
    int64_t runLength = 0;
    bool first = true;
    bool inDropCap = false;
    Walk(seg, [&](const TItem& it, const TCharFormat& given) {
      TCharFormat f = given;
      // Matches WriteParagraph, which also clears the raise inside a drop cap; a difference here
      // would collect a format the book does not use.
      if (inDropCap) f.Raise = 0;
      if (it.Kind == icFieldStart || it.Kind == icFieldEnd) {
        TField* field = HandleTo<TField>(static_cast<THandle32>(it.Value));
        if (field && field->Kind == fkDropCap) inDropCap = it.Kind == icFieldStart;
      }
      if (it.Kind == icFieldStart) {
        TField* field = HandleTo<TField>(static_cast<THandle32>(it.Value));
        if (field && field->Kind == fkNoteMark && (field->Flags & ffAutoNumbered) && doc_.GetStoryOfPar(segs_[seg].Par) == 0) {
          const bool endnote = field->LinkedField && field->LinkedField->NoteFlag == 1;
          // Footnotes and endnotes count separately from 1 in body order. Marks with a character
          // of their own are not counted, and NoteNumber finds no entry for them.
          continuousNumbers_[field->Handle] = endnote ? ++endnotes : ++footnotes;
        }
      }
      // Characters and those special characters that stand for text go on; page, column and
      // container breaks, fields and shapes are left out, so formats on invisible codes do not
      // become classes.
      if (it.Kind != -1 && !(it.Kind == icSpecialChar && it.Value != scPageBreak && it.Value != scColumnBreak &&
                             it.Value != scContainerBreak))
        return;
      if (first || memcmp(&runFormat, &f, sizeof f) != 0) {
        if (!first && runLength > 0) addRun(runFormat, runLength);
        runFormat = f;
        runLength = 0;
        first = false;
      }
      ++runLength;
    });
    // A run is recorded when the format changes, so the last one is still open here. A segment
    // without text records none.
    if (!first) addRun(runFormat, std::max<int64_t>(runLength, 1));
  }
  FinishContexts();
}

// Chooses the default of each context that has text. The formats may still be put in a new order
// here, because no class number has been written to a chapter yet.
void TEpubWriter::FinishContexts() {
  for (TStyleContext& ctx : contexts_) {
    if (ctx.Chars.Items.empty()) continue;
    ctx.Default = ctx.Chars.Heaviest();
    TRunFormat def = ctx.Chars.Items[ctx.Default];
    // Tag rules never underline, strike or shade: such a default gets a plain copy in front.
    if ((def.F.Underline != kUndefined32 && def.F.Underline) || (def.F.Strike != kUndefined32 && def.F.Strike) ||
        (def.F.BackColor != kUndefined32 && def.F.BackColor != kAutoColor)) {
      TRunFormat plain = def;
      plain.F.Underline = 0;
      plain.F.Strike = 0;
      plain.F.BackColor = kAutoColor;
      TWeighted<TRunFormat> shifted;
      // Text decoration on a tag reaches its content and a span cannot take it back, so the
      // default must be plain. The copy has weight 0 and number 0, the old formats move up by one,
      // and the underlined text gets a class like any other.
      shifted.Add(plain, plain.Key(), 0);
      for (size_t i = 0; i < ctx.Chars.Items.size(); ++i)
        shifted.Add(ctx.Chars.Items[i], ctx.Chars.Items[i].Key(), ctx.Chars.Weights[i]);
      ctx.Chars = std::move(shifted);
      ctx.Default = 0;
    }
    ctx.DefaultFormat = ctx.Chars.Items[ctx.Default].F;
  }
}

int32_t TEpubWriter::ClassOf(int32_t context, const TRunFormat& f) {
  TStyleContext& ctx = contexts_[context];
  const int32_t i = ctx.Chars.Add(f, f.Key(), 0);
  // A context without collected text takes the first format asked for as its default, so its tag
  // rule still fits what is written.
  if (ctx.Default < 0) {
    ctx.Default = i;
    ctx.DefaultFormat = f.F;
  }
  return i;
}

// Prints the classes collected and added during the pass. It runs after the last chapter file,
// since writing chapters can still add run, paragraph, cell and rule classes.
std::string TEpubWriter::StyleSheet() const {
  std::string css;
  for (const std::string& rule : fontRules_) css += rule;
  if (opt_.SaveMargins) {
    static const char* const kUnits[] = {"%", "in", "cm", "em", "pt", "px"};
    // The stored unit is clamped to the table, so an odd setting cannot read past its end.
    const char* unit = kUnits[std::clamp(LoadSaveOptions.EbookMargUnit, 0, 5)];
    // CSS wants a decimal point, while the setting is text that may hold a decimal comma.
    auto value = [](std::string v) {
      std::replace(v.begin(), v.end(), ',', '.');
      return v;
    };
    const std::string* m = LoadSaveOptions.EbookMarg;  // left, right, top, bottom
    // The setting's order is left, right, top, bottom, while the CSS shorthand reads top, right,
    // bottom, left; hence the indexes 2, 1, 3, 0.
    css += "@page{margin:" + value(m[2]) + unit + " " + value(m[1]) + unit + " " + value(m[3]) + unit + " " +
           value(m[0]) + unit + "}\r\nbody{margin:0}\r\n";
  }
  css += "a{text-decoration:inherit;color:inherit}\r\n";
  for (int c = 0; c < 10; ++c) {
    const TStyleContext& ctx = contexts_[c];
    if (ctx.Default < 0) continue;
    const std::string tag = ContextTagName(c);
    TCharFormat def = ctx.DefaultFormat;
    for (int a = 0; a < kCharAttrCount; ++a)
      if (a != caFont && a != caSize && def.Get(a) == DefaultCharFormat.Get(a)) def.Set(a, kUndefined32);
    if (def.Color == kAutoColor || def.Color == 0) def.Color = kUndefined32;
    def.VertPos = kUndefined32;
    std::string rule = CharFormatToCss(def, kUndefined32, true, ctx.Size());
    // Readers show headings in bold by themselves, so a heading whose text is not bold has to say
    // so.
    if (c > 0 && !(ctx.DefaultFormat.Bold == 1)) {
      const size_t at = rule.find("font-weight:");
      if (at == std::string::npos) rule += "font-weight:normal;";
    }
    while (!rule.empty() && rule.back() == ';') rule.pop_back();
    css += tag + "{" + rule + "}\r\n";
    // List items are li elements, which the rule for p does not reach, so they repeat the body
    // rule. The linone class is for the items OpenListItem adds just to hold a nested list.
    if (c == 0 && !listItems_.Items.empty()) css += "ol,ul{margin:0}\r\nli{" + rule + "}\r\n.linone{list-style-type:none}\r\n";
    for (size_t k = 0; k < ctx.Pars.Items.size(); ++k) {
      TParFormat f = ctx.Pars.Items[k];
      for (int a : kKeptParAttrs) {
        // Indents and spaces are written even when they have their default value, since a reader
        // has margins of its own for paragraphs and headings. Other attributes at their default
        // are left out.
        const bool forced = a == TParFormat::FirstIndent || a == TParFormat::LeftIndent || a == TParFormat::RightIndent ||
                            a == TParFormat::WidowControl || a == TParFormat::SpaceBefore || a == TParFormat::SpaceAfter;
        if (forced) {
          if (f.Get(a) == kUndefined32) CopyParAttr(f, a, DefaultParFormat);
        } else if (f.Get(a) == DefaultParFormat.Get(a)) {
          ClearParAttr(f, a);
        }
      }
      if (f.Get(TParFormat::LineSpacing) == kUndefined32) ClearParAttr(f, TParFormat::LineSpacingRule);
      std::string decl = ParFormatToCss(f, ctx.Size());
      while (!decl.empty() && decl.back() == ';') decl.pop_back();
      // The class name is the tag and the position among the context's formats, "p0", "h21" and so
      // on; WriteParagraph builds the same name from the same position.
      css += "." + tag + Int(static_cast<int64_t>(k)) + "{" + decl + "}\r\n";
    }
  }
  for (size_t k = 0; k < listItems_.Items.size(); ++k) {
    TParFormat f = listItems_.Items[k];
    for (int a : kKeptParAttrs) {
      // The first-line indent is not in this list: ChooseListItems cleared it, because the marker
      // of an HTML list already hangs beside the text.
      const bool forced = a == TParFormat::LeftIndent || a == TParFormat::RightIndent || a == TParFormat::WidowControl ||
                          a == TParFormat::SpaceBefore || a == TParFormat::SpaceAfter;
      if (forced) {
        if (f.Get(a) == kUndefined32) CopyParAttr(f, a, DefaultParFormat);
      } else if (f.Get(a) == DefaultParFormat.Get(a)) {
        ClearParAttr(f, a);
      }
    }
    if (f.Get(TParFormat::LineSpacing) == kUndefined32) ClearParAttr(f, TParFormat::LineSpacingRule);
    std::string decl = "list-style-type:" + listItemTypes_[k] + ";" + ParFormatToCss(f, contexts_[0].Size());
    while (!decl.empty() && decl.back() == ';') decl.pop_back();
    css += ".li" + Int(static_cast<int64_t>(k)) + "{" + decl + "}\r\n";
  }
  for (int c = 0; c < 10; ++c) {
    const TStyleContext& ctx = contexts_[c];
    const std::string prefix = c == 0 ? "" : ContextTagName(c);
    for (size_t k = 0; k < ctx.Chars.Items.size(); ++k) {
      // The default is the tag's own rule and needs no class. The other classes state only where
      // they differ from it, as a span inherits the rest.
      if (static_cast<int32_t>(k) == ctx.Default) continue;
      TRunFormat r = ctx.Chars.Items[k];
      const TRunFormat& d = ctx.Chars.Items[ctx.Default];
      // Raised and lowered text keeps its size in the rule even when it equals the default's.
      const bool keepSize = r.F.VertPos == 1 || r.F.VertPos == 2;
      for (int a = 0; a < kCharAttrCount; ++a)
        if (r.F.Get(a) == d.F.Get(a) && !(keepSize && a == caSize)) r.F.Set(a, kUndefined32);
      if (r.LineHeight == d.LineHeight) r.LineHeight = kUndefined32;
      // WriteTextRun compares formats in the same way before it opens a span. The two tests have
      // to stay in step, or spans would name a class that is not in the sheet.
      if (IsCharFormatUndefined(r.F)) continue;
      std::string decl = CharFormatToCss(r.F, r.LineHeight, false, ctx.Size());
      while (!decl.empty() && decl.back() == ';') decl.pop_back();
      css += ".t" + prefix + Int(static_cast<int64_t>(k)) + "{" + decl + "}\r\n";
    }
  }
  for (size_t k = 0; k < cellClasses_.size(); ++k) css += ".td" + Int(static_cast<int64_t>(k)) + "{" + cellClasses_[k] + "}\r\n";
  for (size_t k = 0; k < ruleClasses_.size(); ++k) css += ".hr" + Int(static_cast<int64_t>(k)) + "{" + ruleClasses_[k] + "}\r\n";
  return css;
}

// ---------------------------------------------------------------------------------------------
// Guide targets

void TEpubWriter::FindGuideTargets() {
  tocField_ = tocTarget_ = textTarget_ = nullptr;
  const int32_t count = doc_.FieldList ? doc_.FieldList->Count : 0;
  for (int32_t i = 0; i < count && !tocField_; ++i) {
    TField* f = doc_.FieldList->Get<TField>(i);
    // A table of contents in the notes does not count; the first one in the body is used.
    if (f && f->Kind == fkField && f->Type == ftTableOfContents && f->Range.Start.Pos.Par <= doc_.GetStoryLastPar(0))
      tocField_ = f;
  }
  if (tocField_) {
    // A bookmark at the field's start names it; without one the field's own anchor does.
    tocTarget_ = doc_.FindFieldOfKindAt(tocField_->Range.Start.Pos, fkBookmark, nullptr);
    if (!tocTarget_) tocTarget_ = tocField_;
    // The text begins where the first entry of the table points.
    for (int32_t i = 0; i < count && !textTarget_; ++i) {
      TField* f = doc_.FieldList->Get<TField>(i);
      if (!f || f->Kind != fkField || f->Type != ftHyperlink) continue;
      const TTextPos& a = f->Range.Start.Pos;
      const TTextPos& from = tocField_->Range.Start.Pos;
      const TTextPos& to = tocField_->Range.End.Pos;
      // Both ends of the field's range count as inside, compared by paragraph first and by offset
      // within the same paragraph.
      const bool inside = (a.Par > from.Par || (a.Par == from.Par && a.Offset >= from.Offset)) &&
                          (a.Par < to.Par || (a.Par == to.Par && a.Offset <= to.Offset));
      if (!inside) continue;
      WideString address, location;
      ParseHyperlinkField(f->Code, address, location, nullptr);
      if (!location.empty()) textTarget_ = doc_.FindBookmark(location);
      // The first link inside the table decides, even when it names no place in the document.
      break;
    }
  }
  // Bookmarks set by hand go before what was found from the field: "toc" for the table of
  // contents, and for the beginning of the text "start", then "text".
  if (TField* b = doc_.FindBookmark(u"toc")) tocTarget_ = b;
  if (TField* b = doc_.FindBookmark(u"start"))
    textTarget_ = b;
  else if (TField* t = doc_.FindBookmark(u"text"))
    textTarget_ = t;
}

// ---------------------------------------------------------------------------------------------
// HTML lists

void TEpubWriter::ChooseListItems() {
  listItem_.assign(segs_.size(), false);
  listItems_ = TWeighted<TParFormat>();
  listItemTypes_.clear();
  // With no item chosen, the list labels are written as ordinary text by WriteParagraph.
  if (opt_.ManualLists) return;
  // A numbered list becomes an HTML list when it numbers 1., 2., ... at its first level only,
  // with hanging indents, and its items follow each other.
  std::map<TAutoList*, bool> chosen;
  // Two passes are needed, because a paragraph late in the document can still rule out a numbered
  // list whose earlier items would then have to be written as text too.
  std::map<TAutoList*, int32_t> lastPar;
  for (int32_t seg = 0; seg < static_cast<int32_t>(segs_.size()); ++seg) {
    const TSeg& s = segs_[seg];
    if (s.Start > 0) continue;
    const TPar& par = *doc_.Par(s.Par);
    TAutoList* list = ListOfFormat(par.Format);
    if (!list) continue;
    auto it = chosen.find(list);
    if (it == chosen.end()) {
      const TListLevel& first = list->Level(0);
      static const int32_t kStyles[] = {0, 1, 2, 3, 4, 22};
      const bool style = std::find(std::begin(kStyles), std::end(kStyles), first.NumberStyle) != std::end(kStyles);
      // The number text must be the placeholder of the first level, a character of value 0,
      // followed by a full stop. A form such as "1)" keeps its written label.
      const bool text = first.NumberText.size() == 2 && first.NumberText[0] == 0 && first.NumberText[1] == u'.';
      it = chosen.emplace(list, first.Start == 1 && style && text).first;
    }
    const int32_t indent = par.Format.Get(TParFormat::FirstIndent);
    // A single item at a deeper level, or without a hanging indent, rules out the whole list.
    if (ListLevelOfFormat(*list, par.Format) != 0 || indent == kUndefined32 || indent >= 0) it->second = false;
    auto last = lastPar.find(list);
    // Items must stand in neighbouring paragraphs: after one in paragraph 5 the next has to be in
    // 6, and one in 7 rules the list out, since text between the items would break the HTML
    // numbering.
    if (last != lastPar.end() && last->second != s.Par - 1) it->second = false;
    lastPar[list] = s.Par;
  }
  for (int32_t seg = 0; seg < static_cast<int32_t>(segs_.size()); ++seg) {
    const TSeg& s = segs_[seg];
    if (s.Start > 0 || HeadingLevel(seg) != kNotHeading) continue;
    const TPar& par = *doc_.Par(s.Par);
    TAutoList* list = ListOfFormat(par.Format);
    if (!list) continue;
    const int32_t level = ListLevelOfFormat(*list, par.Format);
    const TListLevel& lv = list->Level(level);
    bool item = chosen[list];
    // Bullet levels are judged one by one: a bullet that is a picture or a character of a symbol
    // font becomes an HTML marker, and any other bullet stays a text label.
    if (!item && list->IsLevelBullet(level) && lv.NumberText.size() == 1) {
      TRegFont* font = lv.CharFormat.Font != kUndefined32 && lv.CharFormat.Font
                           ? HandleTo<TRegFont>(static_cast<THandle32>(lv.CharFormat.Font))
                           : nullptr;
      item = lv.Picture || (font && font->IsSymbol());
    }
    if (!item) continue;
    listItem_[seg] = true;
    TParFormat f = SegParFormat(seg);
    ClearParAttr(f, TParFormat::FirstIndent);
    std::string key = ParKey(f);
    // Number style and level join the key, as they decide the marker: two items with equal
    // paragraph formats but different markers need different classes. OpenListItem must build the
    // key in the same way to find the class again.
    key += static_cast<char>(lv.NumberStyle & 0xFF);
    key += static_cast<char>(level);
    const size_t before = listItems_.Items.size();
    listItems_.Add(f, key, 1);
    // The marker types run parallel to the items, so one is added exactly when the list of items
    // has grown.
    if (listItems_.Items.size() > before) {
      const char* type;
      if (list->IsLevelBullet(level)) {
        static const char* const kBullets[] = {"disc", "circle", "square"};
        // The three shapes repeat with depth: level 0 has a disc, 1 a circle, 2 a square and 3 a
        // disc again.
        type = kBullets[level % 3];
      } else {
        switch (lv.NumberStyle) {
          case 1: type = "upper-roman"; break;
          case 2: type = "lower-roman"; break;
          case 3: type = "upper-alpha"; break;
          case 4: type = "lower-alpha"; break;
          case 22: type = "decimal-leading-zero"; break;
          default: type = "decimal";
        }
      }
      listItemTypes_.push_back(type);
    }
  }
}

// Closes the open levels from the inside out. A nested list stands inside an item of the list
// around it, so that item is closed after each level but the outermost. With no list open it
// writes nothing.
void TEpubWriter::CloseLists(std::string& out) {
  while (!openLevels_.empty()) {
    out += "</" + openLevels_.back() + ">\r\n";
    openLevels_.pop_back();
    if (!openLevels_.empty()) out += "</li>\r\n";
  }
  openList_ = nullptr;
}

void TEpubWriter::OpenListItem(int32_t seg, std::string& out) {
  const TPar& par = *doc_.Par(segs_[seg].Par);
  TAutoList* list = ListOfFormat(par.Format);
  const int32_t level = ListLevelOfFormat(*list, par.Format);
  const std::string element = list->IsLevelBullet(level) ? "ul" : "ol";
  const bool numbered = element == "ol";
  // HTML counts the items itself, so a number that does not follow the last one has to start a new
  // list.
  if (openList_ && (openList_ != list || (numbered && static_cast<int32_t>(openLevels_.size()) == level + 1 &&
                                          par.ListNumber != lastListNumber_ + 1)))
    CloseLists(out);
  while (static_cast<int32_t>(openLevels_.size()) > level + 1) {
    out += "</" + openLevels_.back() + ">\r\n</li>\r\n";
    openLevels_.pop_back();
  }
  if (static_cast<int32_t>(openLevels_.size()) == level + 1 && openLevels_.back() != element) {
    out += "</" + openLevels_.back() + ">\r\n";
    openLevels_.pop_back();
    if (!openLevels_.empty()) out += "</li>\r\n";
  }
  // Levels that were skipped are opened as plain lists inside items without a marker. Going from
  // no list to level 2 opens two ul elements, each with such an item, and then the list of the
  // item itself.
  while (static_cast<int32_t>(openLevels_.size()) < level + 1) {
    if (!openLevels_.empty()) out += "<li class=\"linone\">\r\n";
    const bool own = static_cast<int32_t>(openLevels_.size()) == level;
    out += "<" + (own ? element : std::string("ul")) + ">\r\n";
    openLevels_.push_back(own ? element : "ul");
  }
  openList_ = list;
  lastListNumber_ = par.ListNumber;
  TParFormat f = SegParFormat(seg);
  ClearParAttr(f, TParFormat::FirstIndent);
  std::string key = ParKey(f);
  key += static_cast<char>(list->Level(level).NumberStyle & 0xFF);
  key += static_cast<char>(level);
  out += "<li class=\"li" + Int(listItems_.Add(f, key, 0)) + "\">";
}

// ---------------------------------------------------------------------------------------------
// Chapter files

std::string TEpubWriter::FieldTargetHref(TField* field) const {
  if (!field) return std::string();
  const int32_t par = field->Range.Start.Pos.Par;
  if (par < 0 || par >= static_cast<int32_t>(firstSegOfPar_.size()) || firstSegOfPar_[par] < 0) return std::string();
  int32_t seg = firstSegOfPar_[par];
  // In a paragraph cut into pieces, the target lies in the last piece that starts at or before its
  // offset.
  while (seg + 1 < static_cast<int32_t>(segs_.size()) && segs_[seg + 1].Par == par &&
         segs_[seg + 1].Start <= field->Range.Start.Pos.Offset)
    ++seg;
  // A merged entry has no file of its own, so the walk goes back to the entry whose file holds the
  // text.
  int32_t ch = ChapterOfSeg(seg);
  while (ch > 0 && chapters_[ch].Merged) --ch;
  if (ch < 0) return std::string();
  // Field handle 41 in the second file gives "002.html#a41". WriteParagraph writes the matching id
  // from the same handle.
  return chapters_[ch].Name + "#a" + Int(field->Handle);
}

std::string TEpubWriter::BookmarkHref(TField* bookmark) const {
  const std::string full = FieldTargetHref(bookmark);
  if (full.empty()) return full;
  const size_t hash = full.find('#');
  // Within the chapter being written the anchor alone is enough. WritePackage runs when chapter_
  // is -1 again, so its references keep the file name.
  if (chapter_ >= 0 && full.compare(0, hash, chapters_[chapter_].Name) == 0) return full.substr(hash);
  return full;
}

WideString TEpubWriter::NoteNumber(TField* mark) const {
  if (!mark) return WideString();
  WideString number;
  // The numbers come from CollectFormats, which has to run before the first chapter is written. A
  // mark without an entry there falls through to the number the document gives it.
  if (opt_.ContinuousNotes) {
    auto it = continuousNumbers_.find(mark->Handle);
    if (it != continuousNumbers_.end()) {
      const bool endnote = mark->LinkedField && mark->LinkedField->NoteFlag == 1;
      // Numbering through the whole book needs one number format, and the first section supplies
      // it.
      const TSection* first = doc_.Sections && doc_.Sections->Count > 0 ? doc_.Sections->Get<TSection>(0) : nullptr;
      const int32_t style = first ? (endnote ? first->EndnoteOptions.NumberFormat : first->FootnoteOptions.NumberFormat)
                                  : (endnote ? 2 : 0);
      number = FormatNumberByStyle(it->second, style);
    }
  }
  if (number.empty()) number = mark->NoteNumberText.empty() ? Utf8ToWide(Int(mark->NoteNumber)) : mark->NoteNumberText;
  if (opt_.CurlyBrackets) return u"{" + number + u"}";
  return number;
}

// A field's link target, or empty when it gives none (or one whose scheme a book must not run).
std::string TEpubWriter::SafeLinkTarget(TField* field) {
  WideString address, location;
  if (field->Type == ftPageRef) {
    bool hyperlink = false;
    // A page reference becomes a link only if its code asks for one and the bookmark exists.
    ParsePageRefField(field->Code, &hyperlink, nullptr, location);
    TField* b = hyperlink ? doc_.FindBookmark(location) : nullptr;
    return b ? BookmarkHref(b) : std::string();
  }
  if (field->Type == ftNoteRef) {
    // The link goes to the text of the note, not to its mark in the body.
    TField* mark = field->FindNoteRefTarget(doc_);
    return mark ? FieldTargetHref(mark->LinkedField) : std::string();
  }
  ParseHyperlinkField(field->Code, address, location, nullptr);
  if (address.empty() && !location.empty()) {
    TField* b = doc_.FindBookmark(location);
    return b ? BookmarkHref(b) : std::string();
  }
  if (address.empty()) return std::string();
  if (!location.empty()) AppendBookmarkToAddress(address, location);
  if (StartsWithNoCase(address, u"www.")) address = u"http://" + address;
  static const std::u16string_view kSchemes[] = {u"http:", u"https:", u"ftp:", u"mailto:"};
  bool safe = false;
  for (auto scheme : kSchemes) safe = safe || StartsWithNoCase(address, scheme);
  // Internal targets: a place in this book.
  if (!safe && !address.empty() && address[0] == u'#') safe = true;
  // An address with any other scheme gives an empty string, and the caller then writes the text of
  // the field without a link.
  return safe ? Escaped(address, true) : std::string();
}

// Writes one run of equal format, in a span unless it looks like the tag's default. The text is
// escaped last, after capitals and runs of spaces have been changed: of three spaces the first two
// become no-break spaces and the last stays plain, so the line can still break there.
void TEpubWriter::WriteTextRun(const WideString& text, const TCharFormat& raw, std::string& out) {
  if (text.empty()) return;
  TRunFormat r = RunFormatOf(raw, seg_);
  // Inside a field's link raised or lowered text is put back on the line; a link around a note
  // mark keeps its position.
  if (openLink_ && openLink_->Kind == fkField) r.F.VertPos = kUndefined32 == r.F.VertPos ? r.F.VertPos : 0;
  // Looked up even when no span follows, since the number has to be compared with the default.
  const int32_t cls = ClassOf(context_, r);
  const TStyleContext& ctx = contexts_[context_];
  bool span = cls != ctx.Default && !coverPage_;
  if (span) {
    // A class that differs only in what the tag rule leaves out gets no span.
    TRunFormat d = ctx.Chars.Items[ctx.Default];
    TRunFormat c = ctx.Chars.Items[cls];
    const bool keepSize = c.F.VertPos == 1 || c.F.VertPos == 2;
    bool differs = c.LineHeight != d.LineHeight;
    for (int a = 0; a < kCharAttrCount && !differs; ++a)
      differs = c.F.Get(a) != d.F.Get(a) || (keepSize && a == caSize);
    span = differs;
  }
  if (span) out += "<span class=\"t" + (context_ ? ContextTagName(context_) : std::string()) + Int(cls) + "\">";
  WideString t = text;
  if (raw.Caps == 1) t = UpperCaseW(t);
  // Two spaces keep their width.
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] == u' ' && t[i + 1] == u' ') t[i] = 0xA0;
  AppendEscaped(out, t, false);
  if (span) out += "</span>";
}

void TEpubWriter::FlushText(std::string& out) {
  if (pending_.empty()) return;
  WideString text;
  // Emptied before the writing starts, so a second call writes nothing twice.
  text.swap(pending_);
  if (pendingFormat_.SmallCaps == 1) {
    // Lower-case runs in capitals at 80 per cent of the size.
    size_t i = 0;
    while (i < text.size()) {
      // Characters that are not lower-case letters, such as digits and spaces, go with the
      // capitals. "Abc 1" is written as "A" in full size, "BC" at 80 per cent and " 1" in full
      // size.
      const bool lower = IsLowerCaseChar(text[i]);
      size_t j = i + 1;
      while (j < text.size() && IsLowerCaseChar(text[j]) == lower) ++j;
      TCharFormat f = pendingFormat_;
      WideString part = text.substr(i, j - i);
      if (lower) {
        part = UpperCaseW(part);
        if (f.Size != kUndefined32) f.Size = f.Size * 80 / 100;
      }
      WriteTextRun(part, f, out);
      i = j;
    }
    return;
  }
  WriteTextRun(text, pendingFormat_, out);
}

// Writes a range of segments outside or inside a table cell and keeps the elements around them
// balanced: lists are closed before the border division that holds them, and both are closed at
// the end of the range.
void TEpubWriter::WriteParagraphs(int32_t firstSeg, int32_t endSeg, std::string& out) {
  // Paragraphs with the same borders share one bordered division.
  int32_t openBorders = 0;
  auto closeBorders = [&] {
    if (!openBorders) return;
    CloseLists(out);
    out += "</div>\r\n";
    openBorders = 0;
  };
  for (int32_t seg = firstSeg; seg < endSeg; ++seg) {
    // Segments that write no text leave open lists and borders alone, so a hidden heading between
    // two bordered paragraphs does not split their frame.
    const bool writes = !((IsChapterBreak(seg) || IsHiddenHeading(seg)) && seg < bodySegs_);
    if (writes) {
      int32_t borders = doc_.Par(segs_[seg].Par)->Format.Get(TParFormat::Borders);
      if (borders == kUndefined32 || borders < 0) borders = 0;
      if (borders != openBorders) closeBorders();
      if (!listItem_[seg]) CloseLists(out);
      if (borders > 0) {
        const TBorders b = GetBorders(borders);
        const TBorderSide* side = b.Sides;
        if (borders != openBorders) {
          CloseLists(out);
          out += "<div style=\"" + BordersCss(side[bsLeft], side[bsRight], side[bsTop], side[bsBottom]) +
                 PaddingCss(side[bsLeft].Spacing, side[bsRight].Spacing, side[bsTop].Spacing, side[bsBottom].Spacing) +
                 "\">\r\n";
          openBorders = borders;
        } else if (side[bsBetween].Style != 255) {
          CloseLists(out);
          out += "<div style=\"" + BorderSideCss(side[bsBetween], "border-top") +
                 "padding-bottom:" + TwipsToEm(side[bsBetween].Spacing, 22) + "\"></div>\r\n";
        }
      }
    }
    WriteParagraph(seg, out);
  }
  CloseLists(out);
  closeBorders();
}

void TEpubWriter::WriteParagraph(int32_t seg, std::string& out) {
  const TSeg& s = segs_[seg];
  TPar& par = *doc_.Par(s.Par);
  const bool merged = std::binary_search(mergedStarts_.begin(), mergedStarts_.end(), seg);
  if ((IsHiddenHeading(seg) || IsChapterBreak(seg)) && seg < bodySegs_) {
    // The table of contents may point to this merged segment, so its anchor is saved along with
    // those of its bookmarks and note marks.
    if (merged) pendingAnchors_.push_back("ncx" + Int(seg));
    Walk(seg, [&](const TItem& it, const TCharFormat&) {
      if (it.Kind != icFieldStart) return;
      TField* f = HandleTo<TField>(static_cast<THandle32>(it.Value));
      if (f && (f->Kind == fkBookmark || f->Kind == fkNoteMark) && !(f->Flags & ffHiddenBookmark))
        pendingAnchors_.push_back("a" + Int(f->Handle));
    });
    return;
  }
  // RunFormatOf, WritePicture and the note code read the current segment and context from these
  // members, so they are set before anything is written.
  seg_ = seg;
  context_ = ContextOf(seg);
  // A rule paragraph is the rule alone, after its bookmarks.
  if (segs_[seg].End > segs_[seg].Start && IsInlineCodeAt(par.Text, par.PosToByte(segs_[seg].Start)) &&
      InlineCodeKind(par.Text, par.PosToByte(segs_[seg].Start)) == icShape) {
    TShape* shape = HandleTo<TShape>(static_cast<THandle32>(InlineCodeValue(par.Text, par.PosToByte(segs_[seg].Start))));
    if (shape && shape->IsHorizontalRule()) {
      Walk(seg, [&](const TItem& it, const TCharFormat&) {
        if (it.Kind != icFieldStart) return;
        TField* f = HandleTo<TField>(static_cast<THandle32>(it.Value));
        if (f && f->Kind == fkBookmark && !(f->Flags & ffHiddenBookmark)) out += "<div id=\"a" + Int(f->Handle) + "\"></div>";
      });
      // Rule segments stop here: they have no tag, class or text of their own.
      out += RuleMarkup(shape, seg) + "\r\n";
      return;
    }
  }
  const std::string tag = ContextTagName(context_);
  const int32_t shading = par.Format.Get(TParFormat::Shading);
  const bool shaded = shading != kUndefined32 && shading >= 0 && shading != kAutoColor;
  // The shading is a division around the element, so each return below this point has to close it.
  if (shaded) out += "<div style=\"background:" + ColorToHtml(static_cast<uint32_t>(shading)) + "\">\r\n";
  const bool item = listItem_[seg];
  const std::string closing = item ? std::string("</li>") : "</" + tag + ">";
  if (item) {
    OpenListItem(seg, out);
  } else {
    const TParFormat pf = SegParFormat(seg);
    // Finds the class CollectFormats recorded. On the cover page the number is 0, the one
    // paragraph class the sheet of that page has.
    const int32_t parClass = contexts_[context_].Pars.Add(pf, ParKey(pf), 0);
    out += "<" + tag + " class=\"" + (coverPage_ ? tag + "0" : tag + Int(parClass)) + "\">";
  }
  for (const std::string& a : pendingAnchors_) out += "<a id=\"" + a + "\"></a>";
  pendingAnchors_.clear();
  if (merged) out += "<a id=\"ncx" + Int(seg) + "\"></a>";
  // Pictures anchored to the paragraph float beside its text, so they come first.
  bool floats = false;
  Walk(seg, [&](const TItem& it, const TCharFormat&) {
    if (it.Kind != icFieldStart) return;
    TField* f = HandleTo<TField>(static_cast<THandle32>(it.Value));
    // These pictures are handled here alone: the main walk further down does nothing for an
    // anchored object.
    if (f && f->Kind == fkAnchoredObject && f->Object && f->Object->Picture && !f->Object->IsHorizontalRule()) {
      WritePicture(f->Object, out);
      floats = true;
    }
  });

  // An empty paragraph keeps its height.
  bool empty = true;
  Walk(seg, [&](const TItem& it, const TCharFormat&) {
    if (it.Kind == -1) empty = false;
    if (it.Kind == icSpecialChar && it.Value != scContainerBreak && it.Value != scPageBreak && it.Value != scColumnBreak)
      empty = false;
    if (it.Kind == icShape || it.Kind == icCellEnd || it.Kind == icRowEnd) empty = false;
    // A paragraph that wrote a floating picture has content already and gets no space of its own.
    if (floats) empty = false;
    if (it.Kind == icFieldStart) {
      TField* f = HandleTo<TField>(static_cast<THandle32>(it.Value));
      if (f && (f->Kind == fkNoteBody || f->Kind == fkNoteMark)) empty = false;
    }
  });
  // A list label or marker is visible by itself, so a numbered paragraph without text is not
  // empty.
  if (s.Start == 0 && (par.IsNumbered() || item)) empty = false;
  if (empty) {
    Walk(seg, [&](const TItem& it, const TCharFormat&) {
      if (it.Kind != icFieldStart) return;
      TField* f = HandleTo<TField>(static_cast<THandle32>(it.Value));
      if (f && f->Kind == fkBookmark && !(f->Flags & ffHiddenBookmark)) out += "<a id=\"a" + Int(f->Handle) + "\"></a>";
    });
    // The element needs some content, as a reader would give an empty one no height; the bookmarks
    // of the paragraph are kept before it.
    out += "&nbsp;" + closing + "\r\n";
    if (shaded) out += "</div>\r\n";
    return;
  }

  pending_.clear();
  openLink_ = nullptr;
  numberDue_ = nullptr;
  dropResult_ = nullptr;
  atLineStart_ = true;
  TCharFormat current;
  SetDefaultCharFormat(current);
  bool haveFormat = false;
  // Joins text of equal format into one run, so a word does not become a span for each letter. The
  // comparison is byte by byte, as in CollectFormats.
  auto addText = [&](const WideString& text, const TCharFormat& given) {
    TCharFormat f = given;
    if (dropCap_) f.Raise = 0;  // the capital's own offset is the float's
    if (!haveFormat || memcmp(&f, &pendingFormat_, sizeof f) != 0) {
      FlushText(out);
      pendingFormat_ = f;
      haveFormat = true;
    }
    pending_ += text;
  };
  auto writeNumber = [&](const TCharFormat& f) {
    // Writes the number that a note link is waiting for and closes the link. The field is cleared
    // first, because the link is done once the number is out.
    if (!numberDue_) return;
    TField* mark = numberDue_;
    numberDue_ = nullptr;
    addText(NoteNumber(mark), f);
    FlushText(out);
    out += "</a>";
  };
  // The list label of a numbered paragraph leads its text.
  if (s.Start == 0 && par.IsNumbered() && !item) {
    WideString label = par.GetListLabelText();
    for (char16_t& c : label)
      if (c == u'\t') c = u' ';
    if (!label.empty() && label.back() != u' ') label += u' ';
    // The label takes the character format at the start of the paragraph. List items are left out
    // here, since their marker comes from the style sheet.
    TCharFormat f;
    doc_.GetCharFormat(s.Par, 0, f);
    addText(label, f);
    atLineStart_ = false;
  }
  // The fonts named by the open SYMBOL fields (0 where a field names none): their results are
  // written in that font, whatever the codes inside say.
  std::vector<int32_t> symbolFonts;
  bool afterLineBreak = false;
  Walk(seg, [&](const TItem& it, const TCharFormat& f) {
    // Format codes have already taken effect in f. Returning first also makes a waiting note
    // number pass over them, so it gets the format set up for the mark.
    if (it.Kind >= 0 && IsFormatCodeKind(it.Kind)) return;
    if (numberDue_) writeNumber(f);
    // An empty line keeps its height: a break right after a line break gets a no-break space.
    const bool isBreak = it.Kind == icSpecialChar && (it.Value == scLineBreak || it.Value == scContainerBreak);
    // Two line breaks in a row would leave a line without content, which can collapse. Fields and
    // format codes between the breaks do not reset the flag.
    if (afterLineBreak && isBreak) addText(u"\u00A0", f);
    if (it.Kind == -1 || it.Kind == icSpecialChar || it.Kind == icShape) afterLineBreak = it.Kind == icSpecialChar && it.Value == scLineBreak;
    if (it.Kind == -1) {
      char16_t c = static_cast<char16_t>(it.Value);
      if (c == 1 || dropResult_) return;  // never markup from the document's text
      // XHTML drops spaces at the start of a line, so these become no-break spaces until the first
      // other character.
      if (c == u' ' && atLineStart_)
        c = 0xA0;
      else
        atLineStart_ = false;
      WideString text(1, c);
      TCharFormat rf = f;
      if (!symbolFonts.empty() && symbolFonts.back()) rf.Font = symbolFonts.back();
      TRegFont* font = rf.Font != kUndefined32 && rf.Font ? FontOfHandle(rf.Font) : nullptr;
      if (font && font->IsSymbol()) {
        // A symbol font can be used as text only if it goes into the book. Otherwise each
        // character is written as a small picture, because another font would show a different
        // sign.
        const bool embedded = opt_.FontSave == 2 && std::find(opt_.NeverEmbed.begin(), opt_.NeverEmbed.end(),
                                                              font->FaceName) == opt_.NeverEmbed.end();
        if (!embedded) {
          FlushText(out);
          out += "<img src=\"images/" + SymbolGlyphImage(rf, c) + "\" alt=\"\"/>";
          return;
        }
        // Symbol fonts have their characters in the private range from 0xF000, so 0xB7 becomes
        // 0xF0B7; larger values are taken as they are.
        text = WideString(1, c < 256 ? static_cast<char16_t>(0xF000 + c) : c);
      }
      addText(text, rf);
      return;
    }
    switch (it.Kind) {
      case icSpecialChar:
        switch (it.Value) {
          case scLineBreak:
            FlushText(out);
            out += "<br/>";
            atLineStart_ = true;
            break;
          case scTab: addText(u" ", f); break;
          case scNoBreakSpace: addText(u"\u00A0", f); break;
          case scNoBreakHyphen: addText(u"\u2011", f); break;
          case scNoteMark:
            // The number at the start of a note's text links back to its mark.
            if (segs_[seg_].Par > doc_.GetStoryLastPar(0) && noteBody_ && noteBody_->LinkedField && !openLink_) {
              TField* mark = noteBody_->LinkedField;
              FlushText(out);
              out += "<a href=\"" + FieldTargetHref(mark) + "\">";
              numberDue_ = mark;
            }
            break;
          default: break;
        }
        return;
      case icFieldStart: {
        TField* field = HandleTo<TField>(static_cast<THandle32>(it.Value));
        if (!field) return;
        switch (field->Kind) {
          case fkField: {
            // Without a bookmark the field itself is the guide's target, so its anchor has to be
            // written here. Inside an open link it is a span, since links cannot nest.
            if (field == tocField_ && tocTarget_ == tocField_) {
              FlushText(out);
              out += (openLink_ ? "<span id=\"a" : "<a id=\"a") + Int(field->Handle) +
                     (openLink_ ? "\"></span>" : "\"></a>");
            }
            const bool link = field->Type == ftHyperlink || field->Type == ftPageRef || field->Type == ftNoteRef ||
                              field->Code.find(u"\\h") != WideString::npos;
            if (field->Type == ftSymbol) {
              WideString face;
              ParseSymbolField(field->Code, face);
              // A field without a face pushes 0, so that the pop at the field's end matches.
              symbolFonts.push_back(face.empty() ? 0 : FontHandle(FindInstalledFont(face, DEFAULT_CHARSET)));
            }
            if (!link || openLink_) return;
            const std::string target = SafeLinkTarget(field);
            // Without a usable target openLink_ stays null, so the text of the field is written as
            // plain text and its end closes nothing.
            if (target.empty()) return;
            FlushText(out);
            out += "<a href=\"" + target + "\">";
            openLink_ = field;
            if (field->Type == ftNoteRef) {
              // A reference to a numbered note shows the note's number, not its stored result.
              TField* mark = field->FindNoteRefTarget(doc_);
              if (mark && (mark->Flags & ffAutoNumbered)) {
                addText(NoteNumber(mark), f);
                FlushText(out);
                // From here to the end of the field its characters are skipped, as the number has
                // just been written in their place.
                dropResult_ = field;
              } else if (opt_.CurlyBrackets) {
                addText(u"{", f);
              }
            }
            return;
          }
          case fkBookmark:
          case fkNoteBody:
            // Remembered beyond this paragraph, because the number in the note's text finds its
            // way back to the mark through it.
            if (field->Kind == fkNoteBody) noteBody_ = field;
            if (field->Flags & ffHiddenBookmark) return;
            FlushText(out);
            out += (openLink_ ? "<span id=\"a" : "<a id=\"a") + Int(field->Handle) + (openLink_ ? "\"></span>" : "\"></a>");
            return;
          case fkNoteMark: {
            FlushText(out);
            if (openLink_) {
              out += "<span id=\"a" + Int(field->Handle) + "\"></span>";
              return;
            }
            // The first element is the anchor that the note links back to, the second the link to
            // the note.
            out += "<a id=\"a" + Int(field->Handle) + "\"></a><a href=\"" + FieldTargetHref(field->LinkedField) + "\">";
            // An automatic number is not in the text, so it is written at the next item. A mark
            // with characters of its own has them in the text, and the link stays open around them
            // until the field ends.
            if (field->Flags & ffAutoNumbered) {
              numberDue_ = field;
            } else {
              openLink_ = field;
              if (opt_.CurlyBrackets) addText(u"{", f);
            }
            return;
          }
          case fkDropCap:
            // The capital floats beside the lines it spans.
            FlushText(out);
            out += "<span style=\"float:left;margin-right:" +
                   TwipsToEm(field->DropCap ? field->DropCap->Distance : 0, contexts_[context_].Size()) + "\">";
            dropCap_ = field;
            return;
          case fkNoteNumberMark: {
            TField* mark = noteBody_ ? noteBody_->LinkedField : nullptr;
            if (!mark || openLink_) return;
            FlushText(out);
            out += "<a href=\"" + FieldTargetHref(mark) + "\">";
            if (mark->Flags & ffAutoNumbered) {
              numberDue_ = mark;
            } else {
              openLink_ = field;
              if (opt_.CurlyBrackets) addText(u"{", f);
            }
            return;
          }
          default: return;
        }
      }
      case icFieldEnd: {
        TField* field = HandleTo<TField>(static_cast<THandle32>(it.Value));
        if (field && field->Kind == fkField && field->Type == ftSymbol && !symbolFonts.empty()) symbolFonts.pop_back();
        if (field && field == dropCap_) {
          FlushText(out);
          out += "</span>";
          dropCap_ = nullptr;
          return;
        }
        if (field && field == dropResult_) {
          // Text still waiting from the skipped result is thrown away; the link itself is closed
          // below like any other.
          pending_.clear();
          dropResult_ = nullptr;
        } else if (field && field == openLink_ && field->Kind == fkField && field->Type == ftNoteRef && opt_.CurlyBrackets) {
          addText(u"}", f);
        }
        if (field && field == openLink_) {
          if (opt_.CurlyBrackets && (field->Kind == fkNoteMark || field->Kind == fkNoteNumberMark)) addText(u"}", f);
          FlushText(out);
          out += "</a>";
          openLink_ = nullptr;
        }
        return;
      }
      case icShape:
        FlushText(out);
        // Rules have a segment of their own and are written at the top of this method, so none is
        // expected to be drawn here.
        if (TShape* shape = HandleTo<TShape>(static_cast<THandle32>(it.Value)))
          if (!shape->IsHorizontalRule()) WritePicture(shape, out);
        return;
      default: return;
    }
  });
  // A mark at the very end of the paragraph had no item after it to bring out its number.
  if (numberDue_) writeNumber(pendingFormat_);
  FlushText(out);
  // A link field can run on into the next paragraph, but an element cannot reach across the
  // closing tag, so the link ends with the paragraph. The same holds for a drop cap below.
  if (openLink_) out += "</a>";
  openLink_ = nullptr;
  if (dropCap_) out += "</span>";
  dropCap_ = nullptr;
  out += closing + "\r\n";
  if (shaded) out += "</div>\r\n";
}

// ---------------------------------------------------------------------------------------------
// Tables, pictures, rules and symbol images

namespace {

// The index of the grid edge nearest to x.
int32_t GridIndex(const std::vector<int32_t>& grid, int32_t x) {
  // A tie keeps the edge further left. The difference is taken in 64 bits, so extreme positions do
  // not overflow.
  int32_t best = 0;
  for (int32_t i = 1; i < static_cast<int32_t>(grid.size()); ++i)
    if (std::abs(static_cast<int64_t>(grid[i]) - x) < std::abs(static_cast<int64_t>(grid[best]) - x)) best = i;
  return best;
}

std::string PngBytes(TBitmap& bitmap) {
  std::unique_ptr<TPNGImage> png = CreatePNGImage();
  png->AssignBitmap(bitmap);
  ReduceBitmapToPalette(*png);
  TMemoryStream stream;
  png->SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

std::string JpegBytes(const TBitmap& bitmap) {
  TJPEGImage jpeg;
  jpeg.Assign(bitmap);
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

int32_t PropOr(const TShape& shape, int32_t id, int32_t fallback) {
  return shape.Props.HasProp(id) ? shape.Props.GetProp(id) : fallback;
}

}  // namespace

// Runs before MakeSegments, because the test for picture pages needs the cover. It therefore works
// on paragraphs and repeats the test for a hidden heading in that form.
void TEpubWriter::FindCover() {
  cover_ = nullptr;
  coverPar_ = -1;
  auto pictureAt = [&](int32_t p, int32_t offset) -> TShape* {
    // The picture has to be alone with its mark, two positions in all, in a paragraph outside
    // tables.
    if (p < 0 || p >= doc_.ParCount() || doc_.IsTablePar(p) || doc_.ParLength(p) != 2) return nullptr;
    TShape* shape = doc_.GetInlineObjectAt(p, offset);
    return shape && shape->Picture && !shape->IsHorizontalRule() ? shape : nullptr;
  };
  if (TField* mark = doc_.FindBookmark(u"_ebook_cover")) {
    // An empty bookmark says the book has no cover.
    if (mark->Range.Start.Pos == mark->Range.End.Pos) return;
    const int32_t p = mark->Range.Start.Pos.Par;
    // The bookmark has the last word: if it names no suitable picture, the book has no cover and
    // no other picture is tried.
    if ((cover_ = pictureAt(p, mark->Range.Start.Pos.Offset))) coverPar_ = p;
    return;
  }
  int32_t p = 0;
  const int32_t bodyLast = doc_.GetStoryLastPar(0);
  // A hidden heading in front, struck through, only gives the title, so the cover is looked for in
  // the paragraph after it.
  if (TStyle* st = doc_.Par(0)->GetStyle(); st && st->IsHeading() && doc_.ParLength(0) > 1 &&
                                            doc_.GetCharAttr(0, doc_.CharAt(0, 0) == scPageBreak ? 2 : 1, caStrike) == 1)
    p = 1;
  if (p > bodyLast) return;
  TShape* shape = pictureAt(p, 0);
  // Without a bookmark the picture must also have the size of a cover, so that a small logo at the
  // top of a document is not taken for one.
  if (shape && IsCoverSizedPicture(*shape)) {
    cover_ = shape;
    coverPar_ = p;
  }
}

std::string TEpubWriter::StoreImage(const std::string& id, const std::string& extension, const std::string& bytes,
                                    bool reuse) {
  // Equal means equal bytes, compared with the files written in this pass that allow reuse. The
  // caller sees from the returned name that an earlier file serves.
  if (reuse)
    for (const TStoredImage& stored : storedImages_)
      if (stored.Bytes == bytes) return stored.Name;
  const std::string name = id + extension;
  const WideString folder = ops_ + u"images/";
  if (!ForceDirectories(folder)) throw EFCreateError("Cannot create folder " + WideToUtf8(folder));
  SaveStringToFile(folder + Utf8ToWide(name), bytes);
  if (EpubFileWrittenHook()) EpubFileWrittenHook()("images/" + name);
  images_.push_back({id, "images/" + name, extension == ".jpg" ? "image/jpeg" : "image/png"});
  // A picture stored without reuse is not remembered, so it is not shared later either.
  if (reuse) storedImages_.push_back({name, bytes});
  return name;
}

void TEpubWriter::WritePicture(TShape* shape, std::string& out) {
  TDocGraphic* picture = shape->Picture.get();
  if (!picture || !picture->HasData()) return;
  const bool cover = IsCover(shape);
  const int32_t kind = picture->Kind;
  // The image's bytes and its own size in pixels.
  std::string bytes;
  TPoint own{0, 0};
  if (kind == pkJPEG) {
    // JPEG data is copied as it is, for the cover as well, which avoids a second loss of quality.
    bytes = picture->ReadData();
    own = picture->NaturalPixelSize();
  } else if (cover) {
    std::unique_ptr<TBitmap> bitmap = picture->RenderBitmap(shape->GetBitmapSize().x, shape->GetBitmapSize().y);
    // A cover in another format is drawn and saved as JPEG, so the file of the cover is a .jpg
    // whatever the source was.
    bytes = JpegBytes(*bitmap);
    own = {bitmap->Width(), bitmap->Height()};
  } else if (kind == pkPNG) {
    bytes = picture->ReadData();
    TBitmap* bitmap = picture->GetBitmap();
    if (bitmap && bitmap->PixelFormat() == pf4bit) {
      // Readers show 4-bit PNGs badly: written again in 24 bits, then with a palette.
      TBitmap wide;
      wide.AssignBitmap(*bitmap);
      wide.SetPixelFormat(pf24bit);
      bytes = PngBytes(wide);
    }
    own = picture->NaturalPixelSize();
  } else if (kind == pkMetafile || kind == pkSVG) {
    // A metafile is drawn at the size it is shown; for SVG the size 0 by 0 is passed.
    const TPoint size = kind == pkMetafile ? shape->GetBitmapSize() : TPoint{0, 0};
    std::unique_ptr<TBitmap> bitmap = picture->RenderBitmap(size.x, size.y);
    bytes = PngBytes(*bitmap);
    own = {bitmap->Width(), bitmap->Height()};
  } else {
    return;
  }
  picture->UnloadIfMemoryHigh();
  const std::string extension = cover || kind == pkJPEG ? ".jpg" : ".png";
  std::string name;
  if (cover) {
    name = StoreImage("cover", extension, bytes, false);
  } else {
    const int32_t number = ++imageCounter_;
    // A picture on a page of its own is stored without looking for an equal file.
    name = StoreImage("img" + Int(number), extension, bytes, !pictureChapter_);
    // The number was not used, so it is given back and the file names stay without gaps.
    if (name != "img" + Int(number) + extension) --imageCounter_;  // an earlier file serves
  }

  const TShapeProps& props = shape->Props;
  const bool floating = shape->IsFloating();
  const bool block = floating && props.WrapType == 1;
  const bool relative = props.AltScaleFlag || cover;
  // The quotation mark of src is left open: each part added below begins by closing the attribute
  // before it, and the alt attribute at the end closes the last one.
  out += "<img src=\"images/" + name;
  bool sized = true;
  const int32_t base = contexts_[context_].Size();
  // The distance is stored in EMU, 635 to a twip: 114300 gives 180 twips.
  auto emDistance = [&](int32_t id) { return TwipsToEm(PropOr(*shape, id, 0) / 635, base); };
  if (relative && doc_.IsTablePar(segs_[seg_].Par)) {
    out += "\" style=\"width:100%;max-height:100%";
    sized = false;
  } else if (pictureChapter_) {
    const int64_t shownW = int64_t(props.NaturalWidth) * props.ScaleX, shownH = int64_t(props.NaturalHeight) * props.ScaleY;
    // The larger side of the shown picture fills the page and the other is held within it, so an
    // upright picture fills the height and a wide one the width.
    out += shownH > shownW ? "\" style=\"height:100%;max-width:100%" : "\" style=\"width:100%;max-height:100%";
    sized = false;
  } else if (block) {
    const int32_t align = PropOr(*shape, spPosH, 0);
    // The order is top, right, bottom, left. Alignment 3 sets the right margin to 0 and 1 the
    // left; the automatic margin on the other side pushes the picture over, and two automatic
    // margins centre it.
    out += "\" style=\"display:block;margin:" + emDistance(spWrapDistTop) + " " + (align == 3 ? "0" : "auto") + " " +
           emDistance(spWrapDistBottom) + " " + (align == 1 ? "0" : "auto");
  } else if (floating) {
    const bool right = PropOr(*shape, spPosH, 0) == 3;
    // The distance is kept on the side where the text runs, right of a left float and left of a
    // right one.
    out += std::string("\" style=\"float:") + (right ? "right" : "left") + ";margin:0 " +
           (right ? "0" : emDistance(spWrapDistRight)) + " 0 " + (right ? emDistance(spWrapDistLeft) : "0");
  }
  if (sized) {
    int32_t w = shape->ScaledWidth(), h = shape->ScaledHeight();
    // A floating picture that has been laid out uses the size it got there; an empty rectangle
    // means it was not, and the scaled size stands.
    if (floating && shape->Current.right > shape->Current.left && shape->Current.bottom > shape->Current.top) {
      w = shape->Current.right - shape->Current.left;
      h = shape->Current.bottom - shape->Current.top;
    }
    // Twips to pixels at 96 to the inch: 2880 twips, two inches, give 192 pixels. The size is left
    // out when it equals the image's own.
    const int32_t pw = MulDiv(96, w, 1440), ph = MulDiv(96, h, 1440);
    if (pw != own.x || ph != own.y) out += "\" width=\"" + Int(pw) + "\" height=\"" + Int(ph);
  }
  std::string alt;
  AppendEscaped(alt, props.Description, true);
  std::string altText;
  for (char ch : alt) {
    if (ch == '\r') altText += "&#13;";
    else altText += ch;
  }
  out += "\" alt=\"" + altText + "\"/>";
}

std::string TEpubWriter::RuleMarkup(TShape* shape, int32_t seg) {
  const int32_t base = contexts_[ContextOf(seg)].Size();
  const int32_t pct = PropOr(*shape, spPctHR, 0);
  const int32_t align = PropOr(*shape, spAlignHR, 0);
  std::string width, margins;
  // The width is in tenths of a per cent: 333 gives 33%, which leaves 67 to share as 33 on the
  // left and 34 on the right when centred. Values outside the range count as not set, and a fixed
  // width or the full width is used.
  if (pct >= 10 && pct <= 1000) {
    const int32_t w = pct / 10;
    width = Int(w) + "%;";
    const int32_t free = 100 - w;
    if (align == 1) margins = ";margin-left:" + Int(free / 2) + "%;margin-right:" + Int(free - free / 2) + "%";
    else if (align == 2) margins = ";margin-left:" + Int(free) + "%;margin-right:0%";
  } else if (const int32_t twips = PropOr(*shape, spWidthHR, 0); twips > 0) {
    width = TwipsToEm(twips, base) + ";";
  } else {
    width = "100%;";
  }
  // Centring leaves the margins to the reader; any other alignment ties the rule to its side if no
  // margins have been worked out above.
  if (align != 1 && margins.empty()) margins = std::string(";margin-") + (align == 2 ? "right" : "left") + ":0";
  int32_t height = PropOr(*shape, spHeightHR, 30);
  if (height < 2 || height > 31680) height = 30;
  const int32_t fill = PropOr(*shape, spFillColor, 0x808080);
  std::string css = "width:" + width + "height:" + TwipsToEm(height, base) + ";background:" +
                    ColorToHtml(static_cast<uint32_t>(fill) & 0xFFFFFF) + ";border:0" + margins;
  // The paragraph's own space before and after keep the rule where it was.
  const TParFormat& pf = doc_.Par(segs_[seg].Par)->Format;
  TParFormat spacing;
  ClearParFormat(spacing);
  CopyParAttr(spacing, TParFormat::SpaceBefore, pf);
  CopyParAttr(spacing, TParFormat::SpaceAfter, pf);
  for (int a : {TParFormat::SpaceBefore, TParFormat::SpaceAfter})
    if (spacing.Get(a) == kAutoSpacing) spacing.Set(a, kAutoSpaceTwips);
  std::string space = ParFormatToCss(spacing, base);
  if (!space.empty()) css += ";" + space;
  // Rules with the same declarations share a class. The lengths are in em of the context, so an
  // equal rule in a heading can need another class.
  return "<hr class=\"hr" + Int(CssClassIndex(ruleClasses_, css)) + "\"/>";
}

std::string TEpubWriter::SymbolGlyphImage(const TCharFormat& format, char16_t c) {
  TRegFont* font = format.Font != kUndefined32 && format.Font ? FontOfHandle(format.Font) : nullptr;
  const WideString face = font ? font->FaceName : WideString();
  const int32_t size = format.Size != kUndefined32 && format.Size > 0 ? format.Size : 24;
  const bool bold = format.Bold == 1, italic = format.Italic == 1;
  const int32_t color = format.Color == kUndefined32 || format.Color == kAutoColor ? kAutoColor : format.Color;
  // Looked up by what the sign looks like, so a bullet used a hundred times is drawn and stored
  // once.
  for (const TSymbolGlyph& g : glyphs_)
    if (g.Char == c && g.Face == face && g.Size == size && g.Bold == bold && g.Italic == italic && g.Color == color)
      return g.File;
  const std::string id = "img" + Int(++imageCounter_);
  // Drawn at its own extent in black (or its colour) on white.
  TBitmap bitmap(1, 1, pf24bit);
  // The bitmap starts at one pixel, since a canvas is needed to measure the sign before its size
  // is known.
  TCanvas& canvas = bitmap.Canvas();
  canvas.Font.FaceName = face;
  // Half-points to pixels at 96 to the inch: size 24 is 12 points, 16 pixels.
  canvas.Font.Height = -MulDiv(std::max(1, size / 2), 96, 72);
  canvas.Font.Weight = bold ? 700 : 400;
  canvas.Font.Italic = italic;
  canvas.Font.CharSet = SYMBOL_CHARSET;
  if (color != kAutoColor) canvas.FontColor = static_cast<TColor>(color & 0xFFFFFF);
  const WideString text(1, c < 256 ? static_cast<char16_t>(0xF000 + c) : c);
  TPoint extent = canvas.TextExtent(text);
  // A sign without extent still gets one pixel, so there is a picture to save.
  extent.x = std::max(1, extent.x);
  extent.y = std::max(1, extent.y);
  bitmap.SetSize(extent.x, extent.y);
  TCanvas& drawn = bitmap.Canvas();
  drawn.FillRectColor(TRect{0, 0, extent.x, extent.y}, clWhite);
  drawn.BkMode = bkTransparent;
  drawn.TextOut(0, 0, text);
  const std::string name = StoreImage(id, ".png", PngBytes(bitmap), false);
  glyphs_.push_back({c, face, size, bold, italic, color, name});
  return name;
}

void TEpubWriter::WriteTable(int32_t firstSeg, int32_t endSeg, std::string& out) {
  const int32_t firstPar = segs_[firstSeg].Par;
  TTextRange range;
  std::vector<TTableRow*> rows;
  doc_.GetTableRows(firstPar, range, &rows);
  // The grid holds the edges of the columns of the whole table; rows whose cells end elsewhere are
  // fitted to it with column spans.
  const std::vector<int32_t> grid = doc_.GetTableColumnEdges(firstPar, &rows, true);
  const int32_t columns = std::max<int32_t>(1, static_cast<int32_t>(grid.size()) - 1);
  const int32_t n = static_cast<int32_t>(rows.size());
  auto cellCount = [](const TTableRow* row) { return std::clamp(row->Format.CellCount, 0, kMaxRowCells); };
  // Row spans of the cells that start a vertical merge; a merged row with a height needs the
  // spacer column that holds the heights.
  std::vector<std::vector<int32_t>> spans(n);
  bool spacerColumn = false, sizingRow = true;
  for (int32_t r = 0; r < n; ++r) {
    const TRowFormat& f = rows[r]->Format;
    spans[r].assign(cellCount(rows[r]), 1);
    // If some row has a cell for each column, that row shows the widths. If none has, an extra row
    // without height is added at the end to define the columns.
    if (cellCount(rows[r]) == columns) sizingRow = false;
    for (int32_t i = 0; i < cellCount(rows[r]); ++i) {
      if (!f.Cells[i].MergeFirst) continue;
      // Counts downwards while the next row continues the merge with a cell ending at nearly the
      // same right edge. The first row without one ends the span.
      for (int32_t below = r + 1; below < n; ++below) {
        const TRowFormat& b = rows[below]->Format;
        bool found = false;
        for (int32_t j = 0; j < cellCount(rows[below]) && !found; ++j)
          found = b.Cells[j].IsContinuation() && TwipsNearlyEqual(b.Cells[j].RightEdge, f.Cells[i].RightEdge);
        if (!found) break;
        ++spans[r][i];
        // A row whose height belongs to a merged cell could lose it, so an extra column without
        // width carries the heights.
        if (b.Height != 0) spacerColumn = true;
      }
    }
  }
  const int32_t noBorder = CssClassIndex(cellClasses_, "border:none");
  out += "<table style=\"border-spacing:0;border-collapse:collapse\">\r\n";
  int32_t seg = firstSeg;
  // The segments of the paragraphs [seg's paragraph, lastPar].
  auto segsUpTo = [&](int32_t lastPar) {
    // Starts from the segment reached so far; seg moves forward alone, so each segment is handed
    // out once.
    int32_t end = seg;
    while (end < endSeg && segs_[end].Par <= lastPar) ++end;
    return end;
  };
  for (int32_t r = 0; r < n && seg < endSeg; ++r) {
    const TRowFormat& f = rows[r]->Format;
    const std::string height = f.Height != 0 ? TwipsToEm(std::abs(f.Height), 22) : std::string();
    out += height.empty() ? "<tr>\r\n" : "<tr style=\"height:" + height + "\">\r\n";
    const int32_t start = GridIndex(grid, f.LeftEdge);
    // A row that begins to the right of the table's left edge is moved into place by an empty
    // cell.
    if (start > 0) out += "<td colspan=\"" + Int(start) + "\" class=\"td" + Int(noBorder) + "\"></td>\r\n";
    int32_t column = start;
    for (int32_t i = 0; i < cellCount(rows[r]) && seg < endSeg; ++i) {
      const TTableCell& cell = f.Cells[i];
      const int32_t cellEnd = segsUpTo(doc_.GetCellLastPar(segs_[seg].Par));
      // At least one column wide, so a very narrow cell does not vanish. With edges 0, 1000 and
      // 3000, a cell from 0 to 3000 ends at index 2 and spans two columns.
      const int32_t right = std::max(column + 1, GridIndex(grid, cell.RightEdge));
      // A continuation of a vertical merge writes no cell, as the rowspan above covers its place,
      // but its segments and columns are still counted below.
      if (!cell.IsContinuation()) {
        out += "<td valign=\"";
        out += cell.VertAlign == 0 ? "top" : cell.VertAlign == 1 ? "middle" : "bottom";
        out += "\"";
        if (cell.MergeFirst && spans[r][i] > 1) out += " rowspan=\"" + Int(spans[r][i]) + "\"";
        if (right - column > 1) out += " colspan=\"" + Int(right - column) + "\"";
        // A cell's own padding goes first; the row's is used where the cell has none.
        auto pad = [](int32_t own, int32_t row) { return own == kNotPlaced ? row : own; };
        std::string css = PaddingCss(pad(cell.LeftPadding, f.LeftPadding), pad(cell.RightPadding, f.RightPadding),
                                     pad(cell.TopPadding, f.TopPadding), pad(cell.BottomPadding, f.BottomPadding));
        if (cell.Shading != 0xFF000000u && cell.Shading != 0x80000000u && cell.Shading != 0xFE000000u)
          css += "background:" + ColorToHtml(cell.Shading) + ";";
        // The sides are stored as left, top, right, bottom, and the function takes left, right,
        // top, bottom.
        css += BordersCss(cell.Borders[0], cell.Borders[2], cell.Borders[1], cell.Borders[3]);
        out += " class=\"td" + Int(CssClassIndex(cellClasses_, css)) + "\">\r\n";
        WriteParagraphs(seg, cellEnd, out);
        out += "</td>\r\n";
      }
      seg = cellEnd;
      column = right;
    }
    // Fills a row that ends before the table's right edge, so that each row has the same number of
    // columns.
    if (column < columns) out += "<td colspan=\"" + Int(columns - column) + "\" class=\"td" + Int(noBorder) + "\"></td>\r\n";
    if (spacerColumn)
      out += "<td class=\"td" +
             Int(CssClassIndex(cellClasses_, "width:0;height:" + (height.empty() ? std::string("0") : height) + ";border:none")) +
             "\"></td>\r\n";
    out += "</tr>\r\n";
    // The row-end paragraph writes nothing.
    if (seg < endSeg && doc_.IsRowEndPar(segs_[seg].Par)) seg = segsUpTo(segs_[seg].Par);
  }
  if (sizingRow) {
    out += "<tr style=\"height:0;border:none\">\r\n";
    for (int32_t c = 0; c < columns; ++c) out += "<td class=\"td" + Int(noBorder) + "\"></td>\r\n";
    if (spacerColumn) out += "<td class=\"td" + Int(CssClassIndex(cellClasses_, "width:0;border:none")) + "\"></td>\r\n";
    out += "</tr>\r\n";
  }
  out += "</table>\r\n";
  // Paragraphs the rows did not account for are still written.
  if (seg < endSeg) WriteParagraphs(seg, endSeg, out);
}

// Writes one file with the entry's own segments and those merged into it, and returns its size in
// bytes, which SaveAsEbook compares with its limit.
int64_t TEpubWriter::WriteChapterFile(int32_t chapter) {
  chapter_ = chapter;
  pendingAnchors_.clear();
  const TChapter& c = chapters_[chapter];
  // The head needs a title, so an untitled chapter shows its file name there.
  const WideString title = c.Title.empty() ? Utf8ToWide(c.Name) : c.Title;
  std::string generator = RtfGeneratorName;
  if (!generator.empty() && generator.back() == ';') generator.pop_back();
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  out += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\r\n";
  out += "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"" + language_ + "\">\r\n<head>\r\n";
  out += "<meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=utf-8\"/>\r\n";
  out += "<meta name=\"Generator\" content=\"" + Escaped(Utf8ToWide(generator), true) + "\"/>\r\n";
  // The cover page has a style sheet of its own that lets the picture fill the page.
  pictureChapter_ = IsPictureChapterStart(c.First);
  coverPage_ = false;
  if (pictureChapter_ && cover_) {
    // The chapter may begin with the hidden heading or break before the picture, so the picture's
    // segment is looked up before it is compared with the cover.
    const int32_t first = IsPicturePage(c.First) ? c.First : c.First + 1;
    coverPage_ = segs_[first].Par == coverPar_;
  }
  out += std::string("<link rel=\"stylesheet\" type=\"text/css\" href=\"") + (coverPage_ ? "cover.css" : "style.css") +
         "\"/>\r\n";
  out += "<title>" + Escaped(title, false) + "</title>\r\n</head>\r\n<body>\r\n";
  const size_t bodyStart = out.size();
  // A note's text does not reach back into another file, so the note remembered from the last one
  // is dropped.
  noteBody_ = nullptr;
  // Each table is written whole, the paragraphs between tables as paragraphs.
  const int32_t end = ChapterEnd(chapter);
  for (int32_t seg = c.First; seg < end;) {
    const int32_t p = segs_[seg].Par;
    int32_t next = seg + 1;
    if (doc_.IsTablePar(p)) {
      // A table is handed over in one piece. If it is longer than the chapter it stops at the
      // chapter's end.
      const int32_t last = doc_.GetTableLastPar(p);
      while (next < end && segs_[next].Par <= last) ++next;
      CloseLists(out);
      WriteTable(seg, next, out);
    } else {
      while (next < end && !doc_.IsTablePar(segs_[next].Par)) ++next;
      WriteParagraphs(seg, next, out);
    }
    seg = next;
  }
  // Anchors of hidden paragraphs at the end of the file had no paragraph after them to take them,
  // so they get one here.
  if (!pendingAnchors_.empty()) {
    out += "<p>";
    for (const std::string& a : pendingAnchors_) out += "<a id=\"" + a + "\"></a>";
    out += "</p>\r\n";
    pendingAnchors_.clear();
  }
  // XHTML wants a block in the body, so a chapter that wrote nothing gets an empty paragraph.
  if (out.size() == bodyStart) out += "<p></p>\r\n";
  out += "</body>\r\n</html>";
  SaveFile(c.Name, out);
  if (coverPage_) coverFile_ = c.Name;
  // Links are shortened against this member, so it is reset before the package is written.
  chapter_ = -1;
  coverPage_ = pictureChapter_ = false;
  return static_cast<int64_t>(out.size());
}

// ---------------------------------------------------------------------------------------------
// Package

void TEpubWriter::SaveFile(const std::string& name, const std::string& data) {
  SaveStringToFile(ops_ + Utf8ToWide(name), data);
  if (EpubFileWrittenHook()) EpubFileWrittenHook()(name);
}

// Needs the formats gathered by CollectFormats and must run before StyleSheet, which prints the
// font rules first. Unless the setting is 2 the lists just stay empty.
void TEpubWriter::WriteFonts() {
  fontRules_.clear();
  fontManifest_.clear();
  fontFiles_.clear();
  if (opt_.FontSave != 2) return;
  TPDFDoc_Options_GenerateSubsettedFonts request;
  request.Folder = ops_ + u"fonts/";
  if (!ForceDirectories(request.Folder)) throw EFCreateError("Cannot create folder " + WideToUtf8(request.Folder));
  request.Excluded = opt_.NeverEmbed;
  if (!ExportPdfFontCollection(doc_, request)) return;
  fontFiles_ = request.FontMap;
  // One rule per face and style that a run of the book uses.
  std::vector<std::pair<WideString, int32_t>> written;
  for (int c = 0; c < 10; ++c)
    for (const TRunFormat& r : contexts_[c].Chars.Items) {
      if (r.F.Font == kUndefined32 || !r.F.Font) continue;
      TRegFont* font = HandleTo<TRegFont>(static_cast<THandle32>(r.F.Font));
      if (!font) continue;
      const bool bold = r.F.Bold == 1, italic = r.F.Italic == 1;
      // Bold adds 1 and italic 2, so a file entry for a bold italic face ends in the digit 3.
      const int32_t digit = (bold ? 1 : 0) + (italic ? 2 : 0);
      for (const auto& [name, file] : fontFiles_) {
        if (name.size() < 2 || name.substr(0, name.size() - 1) != font->FaceName || name.back() != u'0' + digit)
          continue;
        if (std::find(written.begin(), written.end(), std::make_pair(font->FaceName, digit)) != written.end()) break;
        written.emplace_back(font->FaceName, digit);
        fontRules_.push_back("@font-face{font-family:\"" + WideToUtf8(font->FaceName) + "\";font-style:" +
                             (italic ? "italic" : "normal") + ";font-weight:" + (bold ? "bold" : "normal") +
                             ";src:url(fonts/" + Int(file) + ".ttf)}\r\n");
        // Several faces or styles may share a file, but the manifest may list it once.
        if (std::find(fontManifest_.begin(), fontManifest_.end(), file) == fontManifest_.end())
          fontManifest_.push_back(file);
        break;
      }
    }
  // A subset no rule names (a face only symbol images show) would be a file outside the manifest.
  for (const auto& entry : fontFiles_)
    if (std::find(fontManifest_.begin(), fontManifest_.end(), entry.second) == fontManifest_.end())
      std::remove(WideToUtf8(request.Folder + Utf8ToWide(Int(entry.second)) + u".ttf").c_str());
}

// Comes after the chapters, images and fonts, because the manifest lists what was written. It ends
// with the container file, which tells a reader where the package description is.
void TEpubWriter::WritePackage(const WideString& folder) {
  const bool shapes = doc_.Graphics && doc_.Graphics->Count > 0;
  // content.opf
  {
    TXML& root = AllocXMLNode();
    root.Name = "package";
    root.AddAttr("xmlns", "http://www.idpf.org/2007/opf");
    root.AddAttr("version", "2.0");
    root.AddAttr("unique-identifier", "BookId");
    TXML& metadata = root.AddChild("metadata");
    metadata.AddAttr("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    metadata.AddAttr("xmlns:opf", "http://www.idpf.org/2007/opf");
    metadata.AddChildText("dc:title", meta_.Fields[emTitle]);
    const WideString author = meta_.Fields[emAuthor].empty() ? WideString(u"Anonymous") : meta_.Fields[emAuthor];
    TXML& creator = metadata.AddChildText("dc:creator", author);
    creator.AddAttrW("opf:file-as", AuthorFileAs(author));
    creator.AddAttr("opf:role", "aut");
    static const struct {
      int Field;
      const char* Name;
    } kOptional[] = {{emSubject, "dc:subject"}, {emDescription, "dc:description"}, {emPublisher, "dc:publisher"},
                     {emDate, "dc:date"},       {emCoverage, "dc:coverage"},       {emRights, "dc:rights"}};
    for (const auto& o : kOptional)
      if (!meta_.Fields[o.Field].empty()) metadata.AddChildText(o.Name, meta_.Fields[o.Field]);
    TXML& id = metadata.AddChildText("dc:identifier", Utf8ToWide(identifier_));
    id.AddAttr("id", "BookId");
    metadata.AddChildText("dc:language", Utf8ToWide(language_));
    auto addMeta = [](TXML& parent, const char* name, WideStringView content) {
      TXML& m = parent.AddChild("meta");
      m.AddAttr("name", name);
      m.AddAttrW("content", content);
    };
    if (!meta_.Fields[emPrice].empty()) addMeta(metadata, "price", meta_.Fields[emPrice]);
    // Written as it stands, which is why SaveAsEbook checks the fragment before the first pass.
    if (!meta_.Fields[emCustom].empty()) metadata.Text = WideString(1, u'\0') + meta_.Fields[emCustom];
    addMeta(metadata, "schema:accessibilitySummary", u"This publication conforms to WCAG 2.0 Level AA.");
    addMeta(metadata, "schema:accessibilityFeature", u"structuralNavigation");
    addMeta(metadata, "schema:accessibilityFeature", u"alternativeText");
    addMeta(metadata, "schema:accessibilityHazard", u"noFlashingHazard");
    addMeta(metadata, "schema:accessibilityHazard", u"noSoundHazard");
    addMeta(metadata, "schema:accessibilityHazard", u"noMotionSimulationHazard");
    addMeta(metadata, "schema:accessMode", u"textual");
    if (shapes) addMeta(metadata, "schema:accessMode", u"visual");
    addMeta(metadata, "schema:accessModeSufficient", shapes ? u"textual,visual" : u"textual");
    const bool hasCover = std::any_of(images_.begin(), images_.end(), [](const TImageItem& i) { return i.Id == "cover"; });
    // The content is the id of the cover image in the manifest, the one WritePicture gave it.
    if (hasCover) addMeta(metadata, "cover", u"cover");
    TXML& manifest = root.AddChild("manifest");
    auto item = [&](const std::string& id, const std::string& href, const char* type) {
      TXML& i = manifest.AddChild("item");
      i.AddAttr("id", id);
      i.AddAttr("href", href);
      i.AddAttr("media-type", type);
    };
    item("ncx", "toc.ncx", "application/x-dtbncx+xml");
    item("style", "style.css", "text/css");
    if (!coverFile_.empty()) item("coverstyle", "cover.css", "text/css");
    for (const TChapter& c : chapters_)
      if (!c.Merged) item("id" + c.Name.substr(0, c.Name.size() - 5), c.Name, "application/xhtml+xml");
    for (size_t i = 0; i < fontManifest_.size(); ++i)
      item("idfont" + Int(static_cast<int64_t>(i) + 1), "fonts/" + Int(fontManifest_[i]) + ".ttf",
           "application/vnd.ms-opentype");
    for (const TImageItem& i : images_) item(i.Id, i.Href, i.Type.c_str());
    TXML& spine = root.AddChild("spine");
    spine.AddAttr("toc", "ncx");
    // The reading order. The ids are the file names without the five characters of ".html", so
    // "001.html" gives "id001", the same as in the manifest. The cover page is marked as outside
    // the linear text.
    for (const TChapter& c : chapters_)
      if (!c.Merged) {
        TXML& ref = spine.AddChild("itemref");
        ref.AddAttr("idref", "id" + c.Name.substr(0, c.Name.size() - 5));
        if (c.Name == coverFile_) ref.AddAttr("linear", "no");
      }
    // The guide, when there is a cover page or a table of contents to name.
    if (tocTarget_ || !coverFile_.empty()) {
      TXML& guide = root.AddChild("guide");
      auto reference = [&](const char* type, const char* title, const std::string& href) {
        TXML& r = guide.AddChild("reference");
        r.AddAttr("type", type);
        r.AddAttr("title", title);
        r.AddAttr("href", href);
      };
      if (!coverFile_.empty()) reference("cover", "Cover", coverFile_);
      if (tocTarget_) reference("toc", "Table of Contents", BookmarkHref(tocTarget_));
      if (textTarget_) reference("text", "Beginning", BookmarkHref(textTarget_));
    }
    root.Path = ops_ + u"content.opf";
    std::unique_ptr<TMemory> unused = root.SaveXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 4096, smFile);
    ReleaseXMLTree(&root);
    if (EpubFileWrittenHook()) EpubFileWrittenHook()("content.opf");
  }
  // toc.ncx
  {
    TXML& root = AllocXMLNode();
    root.Name = "ncx";
    root.AddAttr("xmlns", "http://www.daisy.org/z3986/2005/ncx/");
    root.AddAttr("xml:lang", language_);
    root.AddAttr("version", "2005-1");
    TXML& head = root.AddChild("head");
    auto addMeta = [](TXML& parent, const char* name, const std::string& content) {
      TXML& m = parent.AddChild("meta");
      m.AddAttr("name", name);
      m.AddAttr("content", content);
    };
    addMeta(head, "dtb:uid", identifier_);
    addMeta(head, "dtb:totalPageCount", "0");
    addMeta(head, "dtb:maxPageNumber", "0");
    root.AddChild("docTitle").AddChildText("text", meta_.Fields[emTitle]);
    TXML& navMap = root.AddChild("navMap");
    int32_t counter = 1, depth = 1;
    const int32_t n = static_cast<int32_t>(chapters_.size());
    // Adds one chapter and, below it, the chapters with deeper headings that follow. The index is
    // shared with the calls inside, so a chapter taken as a child is not visited again by the loop
    // outside.
    std::function<void(TXML&, int32_t&, int32_t)> addNavPoint = [&](TXML& parent, int32_t& index, int32_t level) {
      const TChapter& c = chapters_[index++];
      // A chapter without a title takes no entry, but the index has moved on, so the loops still
      // come to an end.
      if (c.Title.empty()) return;
      const int32_t myLevel = HeadingLevel(c.First);
      depth = std::max(depth, level);
      TXML& point = parent.AddChild("navPoint");
      point.AddAttr("id", "navpoint-" + Int(counter));
      point.AddAttr("playOrder", Int(counter));
      point.AddChild("navLabel").AddChildText("text", c.Title);
      point.AddChild("content").AddAttr("src", c.Name);
      // One counter serves for id and playing order, which therefore run through the tree from top
      // to bottom.
      ++counter;
      while (index < n && HeadingLevel(chapters_[index].First) > myLevel && HeadingLevel(chapters_[index].First) != kNotHeading &&
             !(index > notesChapter_ && notesChapter_ >= 0 && chapters_[index].First >= bodySegs_))
        addNavPoint(point, index, level + 1);
    };
    for (int32_t index = 0; index < n;) addNavPoint(navMap, index, 1);
    // The depth is known only when the tree is built, so it is added to the head afterwards.
    addMeta(head, "dtb:depth", Int(depth));
    // The depth belongs after the other entries of the head, where it now is.
    root.Path = ops_ + u"toc.ncx";
    std::unique_ptr<TMemory> unused = root.SaveXML(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
        "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">",
        4096, smFile);
    ReleaseXMLTree(&root);
    if (EpubFileWrittenHook()) EpubFileWrittenHook()("toc.ncx");
  }
  // META-INF/container.xml
  const WideString metaInf = folder + u"META-INF/";
  if (!ForceDirectories(metaInf)) throw EFCreateError("Cannot create folder " + WideToUtf8(metaInf));
  SaveStringToFile(metaInf + u"container.xml",
                   "<?xml version=\"1.0\"?><container version=\"1.0\" "
                   "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                   "full-path=\"Ops/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>");
  if (EpubFileWrittenHook()) EpubFileWrittenHook()("container.xml");
}

// A temporary folder removed when the pass ends, however it ends.
class TWorkFolder {
 public:
  TWorkFolder() : path_(CreateTempSubfolder()) {}
  ~TWorkFolder() { DeleteFolderTree(path_, false); }
  TWorkFolder(const TWorkFolder&) = delete;
  TWorkFolder& operator=(const TWorkFolder&) = delete;
  const WideString& Path() const { return path_; }

 private:
  WideString path_;
};

// The ZIP writer's mime-type switch, cleared however packing ends.
class TMimeType {
 public:
  TMimeType() { ZipMimeType = "application/epub+zip"; }
  ~TMimeType() { ZipMimeType.clear(); }
  TMimeType(const TMimeType&) = delete;
  TMimeType& operator=(const TMimeType&) = delete;
};

TEpubPassResult TEpubWriter::Pass(int32_t limit, const WideString& output) {
  TEpubPassResult result;
  result.Limit = limit;
  // Declared before the other helpers, so it is destroyed after them, when the work on the files
  // is over. An exception anywhere in the pass removes the folder as well.
  TWorkFolder work;
  ops_ = work.Path() + u"Ops/";
  if (!ForceDirectories(ops_)) throw EFCreateError("Cannot create folder " + WideToUtf8(ops_));
  TXMLWork xml;
  struct TPretty {
    TPretty() { XMLPrettyPrint = 1; }
    ~TPretty() { XMLPrettyPrint = 0; }
  } pretty;

  doc_.UpdateFieldIndex();
  // The image and class lists may hold the results of an earlier pass, whose folder is gone, so
  // they start empty.
  images_.clear();
  storedImages_.clear();
  glyphs_.clear();
  cellClasses_.clear();
  ruleClasses_.clear();
  imageCounter_ = 0;
  coverFile_.clear();
  FindCover();
  MakeSegments();
  // Heading levels counted from the shallowest heading used.
  level_.assign(segs_.size(), kNotHeading);
  // In a document that uses Heading 2 and Heading 3 the shallowest gives 1, so these get the
  // levels 0 and 1 and are written as h1 and h2.
  baseHeading_ = 9;
  for (const TSeg& s : segs_)
    if (TStyle* st = doc_.Par(s.Par)->GetStyle(); st && st->IsHeading()) baseHeading_ = std::min(baseHeading_, st->BuiltinId - 1);
  for (size_t i = 0; i < segs_.size(); ++i)
    if (TStyle* st = doc_.Par(segs_[i].Par)->GetStyle(); st && st->IsHeading() && !doc_.IsTablePar(segs_[i].Par))
      level_[i] = static_cast<int8_t>(std::min(8, st->BuiltinId - 1 - baseHeading_));
  FindGuideTargets();
  primaryLanguage_ = BookLanguage();
  language_ = EbookLanguageCode(primaryLanguage_);

  SplitChapters(limit);
  for (size_t i = 1; i < chapters_.size(); ++i)
    if (!NeedsBreakBefore(chapters_[i].First)) ++result.ForcedSplits;
  // Must follow the count above, which looks at the entries as they were split; merging then marks
  // those that share a file.
  MergeChapters(limit);
  AddNotesChapters(limit);
  // The first chapter without a heading is the title page (or the whole book).
  if (!chapters_.empty() && chapters_[0].Title.empty() && !IsHiddenHeading(chapters_[0].First) &&
      !IsChapterBreak(chapters_[0].First)) {
    int32_t files = 0;
    for (const TChapter& c : chapters_) files += c.Merged ? 0 : 1;
    // A book in one file takes the book's title; with more files the first part is named as a
    // title page in the book's language.
    chapters_[0].Title = files == 1 ? meta_.Fields[emTitle] : TitlePageLabel(primaryLanguage_);
  }
  for (size_t i = 0; i < chapters_.size(); ++i)
    if (chapters_[i].Title.empty() && IsHiddenHeading(chapters_[i].First)) chapters_[i].Title = SegText(chapters_[i].First);
  chapterOfSeg_.assign(segs_.size(), -1);
  for (size_t i = 0; i < chapters_.size(); ++i) {
    // Here merged entries count as well: the number leads to the entry, and FieldTargetHref goes
    // back from it to the file.
    const int32_t end = i + 1 < chapters_.size() ? chapters_[i + 1].First : static_cast<int32_t>(segs_.size());
    for (int32_t s = chapters_[i].First; s < end; ++s) chapterOfSeg_[s] = static_cast<int32_t>(i);
  }

  // From here on the order is fixed: formats before fonts, fonts before the style sheet, and the
  // sheet after the last chapter, whose writing can still add classes.
  ChooseListItems();
  CollectFormats();
  WriteFonts();
  for (size_t i = 0; i < chapters_.size(); ++i) {
    // Merged entries are written with the file they belong to.
    if (chapters_[i].Merged) continue;
    const int64_t size = WriteChapterFile(static_cast<int32_t>(i));
    result.TotalBytes += size;
    result.LargestBytes = std::max(result.LargestBytes, size);
  }
  SaveFile("style.css", StyleSheet());
  if (!coverFile_.empty()) SaveFile("cover.css", "body{margin:0}\r\n.p0{text-indent:0;margin:0;text-align:center}");
  WritePackage(work.Path());
  {
    TMimeType mime;
    if (!ZipFolder(work.Path(), output)) throw EFCreateError("Cannot create file " + WideToUtf8(output));
  }
  return result;
}

std::vector<TEpubPassResult>& Passes() {
  static std::vector<TEpubPassResult> passes;
  return passes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool IsCoverSizedPicture(const TShape& shape) {
  // A picture sized to the page counts as a cover whatever its measure. The products are made in
  // 64 bits, since a width times its scale can pass 32 bits.
  return shape.Props.AltScaleFlag ||
         (int64_t(shape.Props.NaturalWidth) * shape.Props.ScaleX >= 432000 &&
          int64_t(shape.Props.NaturalHeight) * shape.Props.ScaleY >= 432000);
}

std::function<void(const std::string&)>& EpubFileWrittenHook() {
  // One hook for the whole program. It is empty until set, so callers test it before they call.
  static std::function<void(const std::string&)> hook;
  return hook;
}

const std::vector<TEpubPassResult>& LastEbookPasses() { return Passes(); }

TEbookOptions EbookOptionsFromSettings() {
  TEbookOptions o;
  o.LimitSize = (GeneralOptions.FlagsDOn & 0x4000) != 0;
  o.ManualLists = (GeneralOptions.FlagsDOff & 0x80) != 0;
  o.ContinuousNotes = (LoadSaveOptions.Flags & 0x800) != 0;
  o.CurlyBrackets = (LoadSaveOptions.Flags & 0x1000) != 0;
  o.SaveMargins = (LoadSaveOptions.Flags & 0x400) != 0;
  // Held within 0 to 2, the range the font code compares with.
  o.FontSave = std::clamp(LoadSaveOptions.EbookFntSave, 0, 2);
  const WideString& list = LoadSaveOptions.EbookFntEmbedEx;
  for (size_t a = 0; a <= list.size();) {
    // Names are separated by two bars, and empty parts are skipped: "A||||B" gives the two names A
    // and B.
    size_t b = list.find(u"||", a);
    if (b == WideString::npos) b = list.size();
    if (b > a) o.NeverEmbed.push_back(list.substr(a, b - a));
    a = b + 2;
  }
  return o;
}

// Prepares the document, then writes the book in one or more passes to the same path, each
// replacing the file of the one before. The results stay available through LastEbookPasses until
// the next export.
void SaveAsEbook(TDoc& doc, const WideString& path, const TEbookMetadata& meta, const TEbookOptions& options) {
  Passes().clear();
  // Done first, so a bad fragment raises its error before the document is touched or a file is
  // written.
  CheckEbookCustomMetadata(meta.Fields[emCustom]);
  // List labels exist only once the lists are numbered: a document loaded without a window has none.
  bool unnumbered = doc.Flag(dsRenumberLists);
  for (int32_t p = 0; p < doc.ParCount() && !unnumbered; ++p) {
    const TPar& par = *doc.Par(p);
    // One paragraph with a list but no label is enough to number the lists again.
    unnumbered = !par.Label && par.Length > 0 && ListOfFormat(par.Format);
  }
  if (unnumbered) doc.RenumberLists();
  // Laid out once, so that note numbers and the spacing the layout resolved are known.
  try {
    doc.FormatAllPages();
  } catch (const EAbort&) {
    // A cancelled layout ends the export, while any other failure of the layout is accepted below.
    throw;
  } catch (...) {
    // A document that cannot be laid out is written with its own spacing and note numbers.
  }
  const std::string identifier =
      meta.Fields[emIdentifier].empty() ? "ZEX-" + NewGuid() : WideToUtf8(meta.Fields[emIdentifier]);
  TEpubWriter writer(doc, meta, options, identifier);
  if (!options.LimitSize) {
    Passes().push_back(writer.Pass(kNoLimit, path));
    return;
  }
  // A first guess in positions, as if a position gave about one byte of the file. Markup and
  // longer characters make files larger, which the loop below corrects.
  int32_t limit = 245000;
  TEpubPassResult r = writer.Pass(limit, path);
  Passes().push_back(r);
  // The whole book fits in one file's allowance, so splits made without a page break are not worth
  // having, and it is written again without a limit.
  if (r.TotalBytes <= 250000 && r.ForcedSplits > 1) {
    Passes().push_back(writer.Pass(kNoLimit, path));
    return;
  }
  while (r.LargestBytes > 250000) {
    const int64_t before = r.LargestBytes;
    // Scales the limit by how far the largest file was over: at 500000 bytes, 245000 becomes
    // 122010. Aiming at 249000 instead of 250000 leaves a little room.
    limit = MulDiv(limit, 249000, static_cast<int32_t>(std::min<int64_t>(r.LargestBytes, INT32_MAX)));
    if (limit <= 0) break;
    r = writer.Pass(limit, path);
    Passes().push_back(r);
    // The same largest size again means that the file holds something that cannot be cut, such as
    // one long table, and smaller limits would not help.
    if (r.LargestBytes == before) break;
  }
}
