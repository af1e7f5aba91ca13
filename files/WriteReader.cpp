// The reader of Windows Write files: the whole file is read into memory, then the text is walked
// with its character- and paragraph-property runs. Every offset in such a file comes from the file
// itself, so each is checked against the block before it is used; the first one that points
// outside ends the import with what was read so far.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/InlineCodes.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/ParList.h"
#include "document/Pictures.h"
#include "document/SharedObjects.h"
#include "document/Shapes.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int32_t kPage = 128;

// The import stops here: something in the file points outside the block.
struct TWriteFileEnds {};

uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t LE32(const uint8_t* p) { return LE16(p) | (static_cast<uint32_t>(LE16(p + 2)) << 16); }

constexpr uint8_t kDefaultCharProps[6] = {1, 0, 24, 0, 0, 0};
constexpr int32_t kParPropsSize = 78;
constexpr uint16_t kDefaultProps = 0xFFFF;

// The bytes 128 to 255 of a code page as characters; bytes the code page leaves undefined stay
// the character of the same value.
const std::array<char16_t, 128>& HighBytes(int32_t codePage) {
  static std::vector<std::pair<int32_t, std::array<char16_t, 128>>> tables;
  for (const auto& t : tables)
    if (t.first == codePage) return t.second;
  std::array<char16_t, 128> table{};
  for (int b = 128; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    WideString w;
    try {
      w = CodePageToWide(std::string_view(&byte, 1), codePage);
    } catch (...) {
      w.clear();
    }
    table[b - 128] = w.size() == 1 && w[0] != 0xFFFD ? w[0] : static_cast<char16_t>(b);
  }
  tables.emplace_back(codePage, table);
  return tables.back().second;
}

// The code page a face name asks for through its ending.
int32_t CodePageOfFaceName(const WideString& name) {
  static const struct {
    const char* Ending;
    int32_t CodePage;
  } kEndings[] = {{" ce", 1250}, {" cyr", 1251}, {" greek", 1253}, {" tur", 1254}, {" baltic", 1257}};
  for (const auto& e : kEndings) {
    const size_t n = strlen(e.Ending);
    if (name.size() < n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) {
      char16_t c = name[name.size() - n + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
      same = c == static_cast<char16_t>(e.Ending[i]);
    }
    if (same) return e.CodePage;
  }
  return 1252;
}

// The position in a chain of property pages.
struct TRunCursor {
  int32_t Page = 0;        // page number of the current property page
  int32_t Run = -1;        // run index on it
  int32_t RunsOnPage = 0;
  uint32_t RunEnd = 0;     // text offset one past the run
  uint16_t PropOffset = 0;
  bool Started = false;
};

class TWriteReader {
 public:
  TWriteReader(TDocReadContext& ctx, const uint8_t* data, size_t size)
      : ctx_(ctx), doc_(ctx.Doc), data_(data), size_(size) {}

  void Read() {
    textEnd_ = LE32(data_ + 14);
    pageCount_ = LE16(data_ + 96);
    // Pages past the block do not exist, whatever the header says.
    blockEnd_ = static_cast<uint32_t>(size_);
    pageCount_ = std::min<int32_t>(pageCount_, static_cast<int32_t>(size_ / kPage));
    parPage_ = LE16(data_ + 18);
    fontPage_ = LE16(data_ + 28);
    try {
      ReadFontTable();
      ReadText();
    } catch (const TWriteFileEnds&) {
      // What was read stays.
    }
    if (ctx_.CurPar) ctx_.CurPar->Format = parFormat_;
  }

 private:
  TDocReadContext& ctx_;
  TDoc* doc_;
  const uint8_t* data_;
  size_t size_;
  uint32_t textEnd_ = 0;
  uint32_t blockEnd_ = 0;
  int32_t pageCount_ = 0;
  int32_t parPage_ = 0, fontPage_ = 0;
  std::vector<int32_t> fonts_;      // font handles in table order
  std::vector<int32_t> codePages_;  // their code pages
  int32_t codePage_ = 1252;
  TRunCursor parRun_, charRun_;
  TParFormat parFormat_ = DefaultParFormat;
  uint8_t parProps_[kParPropsSize] = {};
  TCharFormat charFormat_ = DefaultCharFormat;
  TCharFormat applied_ = DefaultCharFormat;  // what the current paragraph's codes give
  uint32_t offset_ = 0;

  // The block's byte at an offset (the import ends when it lies outside).
  const uint8_t* At(uint64_t offset, uint64_t count) const {
    if (offset > blockEnd_ || count > blockEnd_ - offset) throw TWriteFileEnds{};
    return data_ + offset;
  }

  void ReadFontTable() {
    if (fontPage_ >= pageCount_ || fontPage_ <= 0) return;
    int32_t page = fontPage_;
    uint32_t pos = static_cast<uint32_t>(page) * kPage + 2;
    // Each continuation moves to the next page, so the walk ends within the page count.
    while (true) {
      const uint16_t entrySize = LE16(At(pos, 2));
      if (entrySize == 0) break;
      if (entrySize == 0xFFFF) {
        if (++page >= pageCount_) break;
        pos = static_cast<uint32_t>(page) * kPage;
        continue;
      }
      // The family byte, then the NUL-terminated face name inside the entry.
      const uint8_t* entry = At(pos + 2, entrySize);
      std::string name;
      for (uint32_t i = 1; i < entrySize && entry[i] && name.size() < 33; ++i) name.push_back(static_cast<char>(entry[i]));
      const WideString face = CodePageToWide(name, 1252);
      const int32_t codePage = CodePageOfFaceName(face);
      fonts_.push_back(FontHandle(FindInstalledFont(face, 0)));
      codePages_.push_back(codePage);
      pos += 2u + entrySize;
    }
  }

  // Moves the cursor to its next run; the import ends when the chain has no more. Pages only
  // move forward and must lie below the page count, so the walk always ends.
  void NextRun(TRunCursor& c, int32_t firstPage) {
    if (!c.Started) {
      c.Started = true;
      c.Page = firstPage;
      c.Run = 0;
    } else {
      ++c.Run;
    }
    while (true) {
      if (c.Page <= 0 || c.Page >= pageCount_) throw TWriteFileEnds{};
      const uint8_t* page = At(static_cast<uint64_t>(c.Page) * kPage, kPage);
      // At most 20 six-byte run entries fit between the first text offset and the count byte.
      c.RunsOnPage = std::min<int32_t>(page[127], 20);
      if (c.Run < c.RunsOnPage) {
        c.RunEnd = LE32(page + 4 + 6 * c.Run);
        c.PropOffset = LE16(page + 8 + 6 * c.Run);
        return;
      }
      ++c.Page;
      c.Run = 0;
    }
  }

  // The property bytes of a run laid over the defaults.
  void LayProps(const TRunCursor& c, uint8_t* props, int32_t size) {
    if (c.PropOffset == kDefaultProps) return;
    const uint64_t at = static_cast<uint64_t>(c.Page) * kPage + 4 + c.PropOffset;
    const uint8_t count = *At(at, 1);
    const uint8_t* bytes = At(at + 1, count);
    memcpy(props, bytes, std::min<int32_t>(count, size));
  }

  void NextParagraphRun() {
    const uint16_t previous = parRun_.Started ? parRun_.PropOffset : 0xFFFE;
    const int32_t previousPage = parRun_.Page;
    NextRun(parRun_, parPage_);
    if (parRun_.PropOffset == previous && parRun_.Page == previousPage) return;
    memset(parProps_, 0, sizeof parProps_);
    parProps_[0] = 0x3D;
    parProps_[2] = 0x1E;
    parProps_[10] = 0xF0;
    LayProps(parRun_, parProps_, kParPropsSize);
    TParFormat pf = DefaultParFormat;
    if (parRun_.PropOffset != kDefaultProps) {
      pf.Set(TParFormat::Alignment, parProps_[1] & 3);
      pf.Set(TParFormat::RightIndent, static_cast<int16_t>(LE16(parProps_ + 4)));
      pf.Set(TParFormat::LeftIndent, static_cast<int16_t>(LE16(parProps_ + 6)));
      pf.Set(TParFormat::FirstIndent, static_cast<int16_t>(LE16(parProps_ + 8)));
      pf.Set(TParFormat::LineSpacing, static_cast<int16_t>(LE16(parProps_ + 10)));
      if (LE16(parProps_ + 22) != 0) {
        TTabTable tabs;
        for (int i = 0; i < 14; ++i) {
          const uint8_t* stop = parProps_ + 22 + 4 * i;
          const uint16_t position = LE16(stop);
          if (position == 0) break;
          tabs.AddTabStop(position, (stop[2] & 7) == 0 ? 0 : 3, 0);
        }
        tabs.Sort();
        pf.Set(TParFormat::TabTable, TabManager()->Intern(tabs));
      }
    }
    parFormat_ = pf;
  }

  uint8_t SpecialParagraphBits() const {
    return parRun_.PropOffset == kDefaultProps ? 0 : parProps_[16];
  }

  void NextCharacterRun() {
    const uint16_t previous = charRun_.Started ? charRun_.PropOffset : 0xFFFE;
    const int32_t previousPage = charRun_.Page;
    NextRun(charRun_, static_cast<int32_t>((static_cast<uint64_t>(textEnd_) + kPage - 1) / kPage));
    if (charRun_.PropOffset == previous && charRun_.Page == previousPage) return;
    uint8_t props[6];
    memcpy(props, kDefaultCharProps, sizeof props);
    LayProps(charRun_, props, 6);
    TCharFormat cf = DefaultCharFormat;
    if (charRun_.PropOffset == kDefaultProps) {
      codePage_ = 1252;
    } else {
      const size_t font = static_cast<size_t>((props[4] & 7) * 64 + (props[1] >> 2));
      if (font < fonts_.size()) {
        cf.Font = fonts_[font];
        codePage_ = codePages_[font];
      }
      if (props[2] >= 2) cf.Size = props[2];
      cf.Bold = props[1] & 1;
      cf.Italic = (props[1] >> 1) & 1;
      cf.Underline = props[3] & 1;
      cf.VertPos = props[5] == 0 ? 0 : props[5] < 128 ? 1 : 2;
    }
    charFormat_ = cf;
  }

  void ApplyCharacterRuns() {
    if (offset_ >= textEnd_ || charRun_.RunEnd > offset_) return;
    while (charRun_.RunEnd <= offset_) NextCharacterRun();
    AppendDifferingCodes();
  }

  // Codes for the attributes in which the current character format differs from what the
  // paragraph's codes so far give (a new paragraph starts from the default format).
  void AppendDifferingCodes() {
    const int32_t before = ctx_.CurPar->Text.Size;
    AppendCharFormatCodes(ctx_.CurPar->Text, charFormat_, &applied_);
    if (ctx_.CurPar->Text.Size != before) ctx_.CurPar->TextChanged();
    applied_ = charFormat_;
  }

  void SkipSpecialParagraphs() {
    while (offset_ < textEnd_ && (SpecialParagraphBits() & 0x16)) {
      if (SpecialParagraphBits() & 0x10) ReadPicture(offset_);
      if (parRun_.RunEnd <= offset_) throw TWriteFileEnds{};  // a run that does not move on
      offset_ = parRun_.RunEnd;
      if (offset_ < textEnd_) NextParagraphRun();
      ApplyCharacterRuns();
    }
  }

  void ReadPicture(uint32_t at) {
    const uint8_t* head = At(at, 40);
    const uint16_t mappingMode = LE16(head);
    if (mappingMode == 227 || mappingMode == 228) return;
    const uint32_t dataSize = LE32(head + 32);
    // The picture's bits must lie inside the block and inside its paragraph.
    if (dataSize > parRun_.RunEnd || at + 40 > parRun_.RunEnd - dataSize) throw TWriteFileEnds{};
    const uint8_t* bits = At(static_cast<uint64_t>(at) + 40, dataSize);
    if (ParseMetafileHeader(bits, dataSize).Kind != mkWindows) return;  // not a metafile we can show
    auto shape = std::make_unique<TShape>(doc_);
    shape->Props.NaturalWidth = LE16(head + 10);
    shape->Props.NaturalHeight = LE16(head + 12);
    shape->Props.ScaleX = LE16(head + 36) / 10;
    shape->Props.ScaleY = LE16(head + 38) / 10;
    shape->Picture = std::make_unique<TDocGraphic>(shape.get());
    shape->Picture->Kind = pkMetafile;
    shape->Picture->AssignBytes(bits, dataSize);
    TShape* s = shape.release();
    doc_->AddShape(s);
    ctx_.CurPar->AppendCode(icShape, static_cast<int32_t>(s->Handle));
  }

  void ReadText() {
    offset_ = kPage;
    ctx_.CurPar = doc_->Par(doc_->ParCount() - 1);
    NextParagraphRun();
    NextCharacterRun();
    SkipSpecialParagraphs();
    AppendDifferingCodes();
    if (textEnd_ > blockEnd_) textEnd_ = blockEnd_;
    while (offset_ < textEnd_) {
      const uint8_t b = data_[offset_];
      if (b == 9) {
        AppendSpecialChar(ctx_, 9);
      } else if (b == 12) {
        AppendSpecialChar(ctx_, 8);
      } else if (b == 13) {
        AppendSpecialChar(ctx_, scContainerBreak);
        ctx_.CurPar->Format = parFormat_;
        TPar* par = CreatePar(doc_);
        doc_->Paragraphs->Add(par);
        ctx_.CurPar = par;
        applied_ = DefaultCharFormat;
        if (offset_ + 1 < textEnd_ && data_[offset_ + 1] == 10) ++offset_;
        ++offset_;
        while (parRun_.RunEnd <= offset_ && offset_ < textEnd_) NextParagraphRun();
        ApplyCharacterRuns();
        SkipSpecialParagraphs();
        // The empty paragraph after the last mark gets no codes: no text follows them.
        if (offset_ < textEnd_) AppendDifferingCodes();
        continue;
      } else if (b >= 32) {
        AppendChar(ctx_, b < 128 ? static_cast<char16_t>(b) : HighBytes(codePage_)[b - 128]);
      }
      ++offset_;
      ApplyCharacterRuns();
    }
  }
};

}  // namespace

namespace {

// Reads up to count bytes from offset 0 of the descriptor; a short file reads as far as it goes.
size_t ReadFromStart(int fd, uint8_t* into, size_t count) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(fd, into + got, count - got, static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

bool ReadWrite(TDocReadContext& ctx) {
  TDoc* doc = ctx.Doc;
  if (doc->StaysEmpty) return true;
  std::vector<uint8_t> block;
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (ctx.Options && ctx.Options->Kind == 1) {
    data = ctx.Options->Address;
    size = ctx.Options->Length > 0 ? static_cast<size_t>(ctx.Options->Length) : 0;
    if (size >= kPage) size = std::min<size_t>(size, static_cast<size_t>(LE16(data + 96)) * kPage);
  } else if (doc->FileHandle && ctx.FileSize >= kPage) {
    // The block holds the pages the header counts, and never more than the file.
    const int fd = doc->FileHandle->Handle();
    uint8_t header[kPage];
    if (ReadFromStart(fd, header, kPage) < static_cast<size_t>(kPage)) return true;
    block.resize(std::min<size_t>(static_cast<size_t>(ctx.FileSize), static_cast<size_t>(LE16(header + 96)) * kPage));
    block.resize(ReadFromStart(fd, block.data(), block.size()));
    data = block.data();
    size = block.size();
  }
  if (!data || size < static_cast<size_t>(kPage)) return true;
  TWriteReader reader(ctx, data, size);
  reader.Read();
  return true;
}
