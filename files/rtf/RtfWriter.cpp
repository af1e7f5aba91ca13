// The RTF writer's entry, its output helpers and the structure of a written file: the header,
// the font, colour, style and list tables, the information group and the document properties.
// The body (RtfWriterBody.cpp) and the formatting (RtfWriterFormat.cpp) follow from here.
#include "files/rtf/RtfWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/SettingsStandIn.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "files/Templates.h"
#include "document/StyleFormats.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/DocSave.h"
#include "files/Encryption.h"
#include "files/rtf/RtfFormatWords.h"
#include "files/SaveStandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Languages.h"
#include "layout/StandIns.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

// Writes a document as RTF in two phases. CollectFontsAndColours walks styles, tables, paragraphs
// and lists and fills the context's font, colour and list tables; WriteRtf does not call it, so
// the context must be filled before. TRtfWriter then emits header, tables, properties and body,
// turning handles into table numbers by lookup. Output passes through small helpers that share the
// context's NeedDelimiter flag, which says whether a control word is still open. Mode flags and
// the current format live in one process-wide state that WriteRtf saves and restores around each
// write.
const uint8_t RtfCharsetValues[9] = {2, 238, 204, 0, 161, 162, 177, 178, 186};
const char* const RtfGeneratorName = "Quorvale Word Processor 5.0.2.3;";

// The argument is a position in RtfCharsetValues, from 0 to 8, not a \fcharset value: passing 161
// instead of its position 4 gives 0, the answer for anything out of range.
int32_t RtfCharsetCodePage(int32_t charset) {
  return charset >= 0 && charset < 9 ? RtfCharsetIndexCodePages[charset] : 0;
}

// ---------------------------------------------------------------------------------------------
// The process-wide state

TRtfWriterState& RtfWriterState() {
  // Every writer binds a reference to this one object, so a write started inside another works on
  // the same flags and formats. TRtfWriterStateGuard is what gives the outer write its values
  // back.
  static TRtfWriterState state;
  return state;
}

// Takes a full copy of the state, so whatever the write changes, including the format stack, is
// undone when the guard goes out of scope, whether by return or by exception.
TRtfWriterStateGuard::TRtfWriterStateGuard() : saved_(RtfWriterState()) {}

TRtfWriterStateGuard::~TRtfWriterStateGuard() { RtfWriterState() = std::move(saved_); }

// ---------------------------------------------------------------------------------------------
// Collecting fonts, colours and lists

namespace {

// The settings bit that has compact RTF files carry pictures as binary data.
constexpr uint32_t kFlagsDOffBinaryPictures = 0x40;
constexpr int32_t kUndefinedColour = static_cast<int32_t>(0x80000000u);
// A position in RtfCharsetValues, where entry 3 holds 0, the \fcharset value for ANSI. It is the
// fallback wherever no other character set is known.
constexpr int32_t kAnsiCharset = 3;

// Gathers what one format or text uses into the context. The indices Font returns hold only while
// collecting goes on, because CollectFontsAndColours sorts the fonts at the end and rebuilds
// FontIndex.
struct TCollector {
  TDocWriteContext& Ctx;

  void Colour(int32_t c) { Ctx.Colours->AddSortedInt(static_cast<TListItem>(c)); }

  // The index of a font in the context's list, added when new (0 for no font: -1).
  int32_t Font(int32_t handle) {
    if (handle == 0 || handle == kUndefined32) return -1;
    auto it = Ctx.FontIndex.find(handle);
    if (it != Ctx.FontIndex.end()) return it->second;
    TWriteFont f;
    f.Font = handle;
    // The handle is looked up before anything is added, so each entry of Ctx.Fonts has a
    // registered font behind it. The sort in CollectFontsAndColours relies on that when it uses
    // the font without a null check.
    TRegFont* reg = FontOfHandle(handle);
    if (!reg) return -1;
    f.Symbol = reg->IsSymbol();
    Ctx.Fonts.push_back(f);
    int32_t index = static_cast<int32_t>(Ctx.Fonts.size()) - 1;
    Ctx.FontIndex.emplace(handle, index);
    return index;
  }

  void Borders(int32_t number) {
    if (number <= 0 || number == kUndefined32) return;
    TBorders b = GetBorders(number);
    for (const TBorderSide& s : b.Sides)
      if (s.Style != 255) Colour(s.Color);
  }

  void ParFormat(const TParFormat& pf) {
    Borders(pf.Get(TParFormat::Borders));
    int32_t shading = pf.Get(TParFormat::Shading);
    if (shading != kUndefined32 && shading >= 0) Colour(shading);
  }

  void CharFormat(const TCharFormat& cf) {
    Font(cf.Font);
    for (int a : {caColor, caBackColor, caUnderlineColor})
      if (cf.Get(a) != kUndefined32) Colour(cf.Get(a));
  }

  // Registers the list with number 0, meaning "used, but not yet placed". CollectFontsAndColours
  // later gives the real numbers and drops the entries still at 0.
  void List(TAutoList* list) {
    if (!list || Ctx.ListNumbers.count(list)) return;
    Ctx.ListNumbers.emplace(list, 0);
  }

  // The codes and characters of a paragraph text.
  void Text(const TPar& par, bool charsets) {
    const TMemory& t = par.Text;
    int32_t font = Font(DefaultCharFormat.Font);
    bool symbol = font >= 0 && Ctx.Fonts[static_cast<size_t>(font)].Symbol;
    // The text is a run of 16-bit little-endian units. A zero unit starts an inline code of
    // kInlineCodeSize bytes, with its kind at offset 2 and a 32-bit value at offset 3. The whole
    // code has to be stepped over at once, or the bytes of its value would be read as characters.
    // A code cut off by the end of the text stops the walk.
    for (int32_t b = 0; b + 2 <= t.Size;) {
      uint16_t c = GetLE16(t.Data + b);
      if (c == 0) {
        if (b + kInlineCodeSize > t.Size) break;
        uint8_t kind = t.Data[b + 2];
        int32_t value = GetLE32s(t.Data + b + 3);
        if (kind == caFont) {
          font = Font(value);
          symbol = font >= 0 && Ctx.Fonts[static_cast<size_t>(font)].Symbol;
        } else if (kind == caColor || kind == caBackColor || kind == caUnderlineColor) {
          Colour(value);
        }
        b += kInlineCodeSize;
        continue;
      }
      // Only characters from 128 up mark a character set, since plain ASCII needs no particular
      // one. Symbol fonts are left out because WriteFontTable gives them a single entry whatever
      // the mask says. After a code that names no font the index is -1 and nothing is marked.
      if (c >= 128 && charsets && font >= 0 && !symbol) {
        int cls = CodePageGroupOfChar(static_cast<WideChar>(c));
        // The bit number is a position in RtfCharsetValues: a character of group 4 sets bit 4, and
        // WriteFontTable then writes an entry with \fcharset161 for this font. Bits above 8 have
        // no entry there and are ignored.
        Ctx.Fonts[static_cast<size_t>(font)].CharsetMask |= static_cast<uint16_t>(1u << (cls & 15));
      }
      b += 2;
    }
  }
};

}  // namespace

// Clears and rebuilds the context's tables, so it can run again on the same context. The order
// inside matters: lists are numbered before their levels are collected, and the fonts are sorted
// only after the last format has been seen.
void CollectFontsAndColours(TDocWriteContext& ctx) {
  TDoc& doc = *ctx.Doc;
  ctx.Colours->Clear();
  ctx.Fonts.clear();
  ctx.FontIndex.clear();
  ctx.Lists.clear();
  ctx.ListNumbers.clear();
  TCollector col{ctx};
  col.Colour(kAutoColor);
  col.Font(DefaultCharFormat.Font);

  if (doc.Styles) {
    for (int32_t i = 0; i < doc.Styles->StyleCount(); ++i) {
      TStyle* s = doc.Styles->StyleAt(i);
      col.ParFormat(s->ParFormat);
      col.CharFormat(s->CharFormat);
      col.List(ListOfFormat(s->ParFormat));
    }
  }
  col.CharFormat(doc.FootnoteMarkFormat);
  col.CharFormat(doc.EndnoteMarkFormat);

  if (doc.TableRowList) {
    for (int32_t i = 0; i < doc.TableRowList->Count; ++i) {
      const TRowFormat& row = doc.TableRowList->Get<TTableRow>(i)->Format;
      if (row.Shading != 0xFF000000u) col.Colour(static_cast<int32_t>(row.Shading));
      for (int32_t k = 0; k < row.CellCount && k < kMaxRowCells; ++k) {
        const TTableCell& cell = row.Cells[k];
        for (const TBorderSide& s : cell.Borders)
          if (s.Style != 255) col.Colour(s.Color);
        col.Colour(static_cast<int32_t>(cell.Shading));
      }
    }
  }

  // For the other formats the masks stay 0, and WriteFontTable would then give each non-symbol
  // font just its ANSI entry.
  const bool charsets = ctx.Options.Format == dfRtf || ctx.Options.Format == dfCod;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    col.List(ListOfFormat(par.Format));
    col.ParFormat(par.Format);
    col.Text(par, charsets);
  }

  // A collection of lists (the list gallery) keeps the lists no paragraph uses.
  if ((ctx.Options.Flags & sfEveryList) && doc.ListOfLists)
    for (int32_t i = 0; i < doc.ListOfLists->Count; ++i) col.List(doc.ListOfLists->Get<TAutoList>(i));
  // The used lists in the document's order, numbered from 1; then their levels.
  if (doc.ListOfLists) {
    // Walking the document's list, not the map, makes the numbers follow document order. With
    // lists A, B and C of which A and C are used, A gets 1 and C gets 2, and Ctx.Lists holds list
    // m at position m - 1.
    for (int32_t i = 0; i < doc.ListOfLists->Count; ++i) {
      TAutoList* list = doc.ListOfLists->Get<TAutoList>(i);
      auto it = ctx.ListNumbers.find(list);
      if (it == ctx.ListNumbers.end()) continue;
      ctx.Lists.push_back(list);
      it->second = static_cast<int32_t>(ctx.Lists.size());
    }
  }
  // Lists a format names that the document does not hold are not written.
  for (auto it = ctx.ListNumbers.begin(); it != ctx.ListNumbers.end();)
    it = it->second == 0 ? ctx.ListNumbers.erase(it) : std::next(it);
  // Runs after the numbering so that only lists that will be written add fonts and colours, and
  // before the sort below because CharFormat may still append fonts.
  for (TAutoList* list : ctx.Lists) {
    for (int32_t l = 0; l < list->UsedLevelCount(); ++l) {
      col.CharFormat(list->Levels[l].CharFormat);
      col.ParFormat(list->Levels[l].ParFormat);
    }
  }

  // The fonts in the registry's order.
  TStringList& registry = FontRegistry();
  std::vector<std::pair<int, TWriteFont>> order;
  for (const TWriteFont& f : ctx.Fonts) {
    int index = 0;
    TRegFont* reg = FontOfHandle(f.Font);
    // The face name is tried first, then the font object itself. The sort is stable, so fonts that
    // get the same position keep the order in which they were collected.
    if (!registry.Find(reg->FaceName, index)) index = registry.IndexOfObject(reinterpret_cast<intptr_t>(reg));
    order.emplace_back(index, f);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ctx.Fonts.clear();
  ctx.FontIndex.clear();
  // FontIndex has to be rebuilt along with the vector, since the sort has moved the entries its
  // old values pointed to.
  for (auto& [index, f] : order) {
    ctx.FontIndex.emplace(f.Font, static_cast<int32_t>(ctx.Fonts.size()));
    ctx.Fonts.push_back(f);
  }

  // Formats and inline codes may bring in the undefined marker as if it were a colour. It is
  // removed here so that it takes up no entry of the colour table, whose positions are the numbers
  // written in the text.
  int32_t undefined = ctx.Colours->FindSortedInt(static_cast<TListItem>(kUndefinedColour));
  if (undefined >= 0) ctx.Colours->Delete(undefined);
}

// ---------------------------------------------------------------------------------------------
// The writer

TRtfWriter::TRtfWriter(TDocWriteContext& ctx) : Ctx(ctx), Doc(ctx.Doc), State(RtfWriterState()) {
  // The scratch memory is held for the writer's lifetime and handed back in the destructor, which
  // also runs when a write ends by exception.
  Scratch = AcquireMemory();
}

TRtfWriter::~TRtfWriter() { ReleaseMemory(Scratch); }

bool TRtfWriter::ToFile() const { return !Ctx.Options.ToMemory; }
uint8_t TRtfWriter::Options() const { return Ctx.Options.Flags; }
bool TRtfWriter::ClipboardCopy() const { return ClipboardCopyMode(); }
int32_t TRtfWriter::TableSelectionKind() const { return ClipboardCopyMode() ? ClipboardTableSelectionKind() : 0; }

// ----- Output helpers

void TRtfWriter::WriteRaw(std::string_view s) {
  Ctx.WriteBytes(s.data(), static_cast<int32_t>(s.size()));
  Ctx.NeedDelimiter = 0;
}

// For strings that end in a control word. The flag makes the next plain text byte start with a
// space: without it \par followed by "a" would read as the word \para. A following backslash or
// brace ends the word by itself and needs no space.
void TRtfWriter::WriteControl(std::string_view words) {
  Ctx.WriteBytes(words.data(), static_cast<int32_t>(words.size()));
  Ctx.NeedDelimiter = 1;
}

void TRtfWriter::WriteKeyword(int32_t keyword) {
  Ctx.WriteByte('\\');
  Ctx.WriteBytes(RtfKeywordText(keyword), RtfKeywordLength(keyword));
  Ctx.NeedDelimiter = 1;
}

void TRtfWriter::WriteGroupKeyword(int32_t keyword) {
  Ctx.WriteByte('{');
  WriteKeyword(keyword);
}

// The \* mark tells a reader that does not know the destination to skip the whole group, so its
// content never appears as text. The caller closes the group with CloseGroup.
void TRtfWriter::WriteDestKeyword(int32_t keyword) {
  Ctx.WriteBytes("{\\*", 3);
  WriteKeyword(keyword);
}

// The bare word switches a property on and a trailing 0 switches it off, as in \b and \b0. The
// flag is set again after the digit because a text digit right behind it would become part of the
// number.
void TRtfWriter::WriteKeywordFlag(int32_t keyword, bool value) {
  WriteKeyword(keyword);
  if (!value) Ctx.WriteByte('0');
  Ctx.NeedDelimiter = 1;
}

void TRtfWriter::WriteKeywordInt(int32_t keyword, int32_t value) {
  WriteKeyword(keyword);
  char buf[16];
  int n = snprintf(buf, sizeof buf, "%d", value);
  Ctx.WriteBytes(buf, n);
  Ctx.NeedDelimiter = 1;
}

void TRtfWriter::WriteUnicodeChar(char16_t c) { WriteKeywordInt(kwU, static_cast<int16_t>(c)); }

void TRtfWriter::WriteHexChar(uint8_t b) {
  static const char kHex[] = "0123456789abcdef";
  char buf[4] = {'\\', '\'', kHex[b >> 4], kHex[b & 15]};
  Ctx.WriteBytes(buf, 4);
  Ctx.NeedDelimiter = 0;
}

// Every text byte passes through here, so this is where RTF's own characters are kept from being
// read as syntax. The tab is tested first, as the test for bytes below 32 would otherwise turn it
// into a hex escape. Inside the list table the escape is wanted, since there a tab has to stay one
// counted character.
void TRtfWriter::WriteTextByte(uint8_t c) {
  if (c == '\t') {
    if (State.Flags & wfListTable) return WriteHexChar(c);
    WriteKeyword(kwTab);
    Ctx.WriteByte(' ');
    return;
  }
  if (c == '\\' || c == '{' || c == '}') {
    char buf[2] = {'\\', static_cast<char>(c)};
    Ctx.WriteBytes(buf, 2);
    Ctx.NeedDelimiter = 0;
    return;
  }
  // Compact files carry bytes from 128 up as they are; otherwise 0xE9 becomes \'e9. Such an escape
  // always has two digits and so ends itself, which is why it needs no space after it.
  if (c < 32 || (c >= 128 && !Compact())) return WriteHexChar(c);
  if (Ctx.NeedDelimiter) Ctx.WriteByte(' ');
  Ctx.WriteByte(c);
}

void TRtfWriter::WriteText(std::string_view text) {
  for (char c : text) WriteTextByte(static_cast<uint8_t>(c));
}

void TRtfWriter::WriteText(WideStringView text) {
  for (char16_t c : text) {
    if (c >= 128)
      WriteUnicodeChar(c);
    else
      WriteTextByte(static_cast<uint8_t>(c));
  }
}

// Writes picture and other raw data as \bin or as two hex digits per byte, depending on the
// BinaryPictures counter. A count of zero or less writes nothing. The hex digits get no separator
// here, so a caller that has just written a keyword has to end it first.
void TRtfWriter::WriteBinary(const void* data, int32_t count) {
  if (count <= 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (State.BinaryPictures > 0) {
    // After \binN exactly one space belongs to the word, and the next N bytes are taken unread.
    // The count must therefore match the data exactly, and nothing in the data may be escaped.
    WriteKeywordInt(kwBin, count);
    Ctx.WriteByte(' ');
    Ctx.WriteBytes(p, count);
    Ctx.NeedDelimiter = 0;
    return;
  }
  static const char kHex[] = "0123456789abcdef";
  if (Ctx.Options.ToMemory) {
    // In memory the digits go straight into the target, two per byte. The file path below converts
    // 256 bytes at a time, which fills the 512-character buffer exactly.
    uint8_t* out = Ctx.Options.Target->AppendSpace(2 * count);
    for (int32_t i = 0; i < count; ++i) {
      out[2 * i] = static_cast<uint8_t>(kHex[p[i] >> 4]);
      out[2 * i + 1] = static_cast<uint8_t>(kHex[p[i] & 15]);
    }
  } else {
    char buf[512];
    for (int32_t i = 0; i < count;) {
      int32_t n = std::min<int32_t>(count - i, 256);
      for (int32_t k = 0; k < n; ++k) {
        buf[2 * k] = kHex[p[i + k] >> 4];
        buf[2 * k + 1] = kHex[p[i + k] & 15];
      }
      Ctx.WriteBytes(buf, 2 * n);
      i += n;
    }
  }
  Ctx.NeedDelimiter = 0;
}

void TRtfWriter::WriteIntGroup(int32_t keyword, int32_t value) {
  Ctx.WriteByte('{');
  WriteKeywordInt(keyword, value);
  CloseGroup();
}

void TRtfWriter::WriteTextDestination(int32_t keyword, std::string_view text) {
  WriteGroupKeyword(keyword);
  Ctx.WriteByte(' ');
  Ctx.NeedDelimiter = 0;
  WriteText(text);
  CloseGroup();
}

void TRtfWriter::WriteTextDestination(int32_t keyword, WideStringView text) {
  bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 128; });
  if (!wide) {
    std::string narrow(text.begin(), text.end());
    return WriteTextDestination(keyword, std::string_view(narrow));
  }
  // The 8-bit alternative in code page 1252 for readers without Unicode; a character it lacks
  // becomes "?".
  std::string ansi;
  // Converting one character at a time keeps the two forms aligned, with exactly one byte in the
  // alternative for each 16-bit unit of the text.
  for (char16_t c : text) {
    std::string one = WideToCodePage(WideStringView(&c, 1), 1252);
    ansi += one.size() == 1 && CanEncodeInCodePage(WideStringView(&c, 1), 1252) ? one[0] : '?';
  }
  WriteGroupKeyword(kwUpr);
  WriteTextDestination(keyword, std::string_view(ansi));
  WriteDestKeyword(kwUd);
  WriteGroupKeyword(keyword);
  Ctx.WriteByte(' ');
  Ctx.NeedDelimiter = 0;
  WriteText(text);
  CloseGroup();
  CloseGroup();
  CloseGroup();
}

void TRtfWriter::WriteStarDestination(int32_t keyword, WideStringView text) {
  if (text.empty()) return;
  WriteDestKeyword(keyword);
  Ctx.WriteByte(' ');
  Ctx.NeedDelimiter = 0;
  WriteText(text);
  CloseGroup();
}

void TRtfWriter::OpenGroup() { Ctx.WriteByte('{'); }
void TRtfWriter::CloseGroup() { Ctx.WriteByte('}'); }

void TRtfWriter::WriteParEnd() {
  // The line feed after the carriage return is for readers that take only a backslash before a
  // line feed as a paragraph end; the others skip it.
  if (Compact())
    WriteRaw("\\\r\n");
  else
    WriteKeyword(kwPar);
}

// ----- Tables and numbers

int32_t TRtfWriter::ColourIndex(int32_t colour) const {
  // A colour that was not collected gives 0, the entry WriteColourTable leaves empty and readers
  // take as their default colour.
  int32_t i = Ctx.Colours ? Ctx.Colours->FindSortedInt(static_cast<TListItem>(colour)) : -1;
  return i < 0 ? 0 : i;
}

// Valid only after WriteFontTable, which fills Numbers. An unknown font falls back to the default
// font, then to 0, and a character set outside 0 to 8 counts as ANSI.
int32_t TRtfWriter::FontNumber(int32_t font, int32_t charset) const {
  auto it = Ctx.FontIndex.find(font);
  if (it == Ctx.FontIndex.end()) {
    it = Ctx.FontIndex.find(DefaultCharFormat.Font);
    if (it == Ctx.FontIndex.end()) return 0;
  }
  const TWriteFont& f = Ctx.Fonts[static_cast<size_t>(it->second)];
  return f.Numbers[charset >= 0 && charset < 9 ? charset : kAnsiCharset];
}

bool TRtfWriter::IsSymbolFont(int32_t font) const {
  auto it = Ctx.FontIndex.find(font);
  if (it != Ctx.FontIndex.end()) return Ctx.Fonts[static_cast<size_t>(it->second)].Symbol;
  TRegFont* reg = FontOfHandle(font);
  return reg && reg->IsSymbol();
}

int32_t TRtfWriter::ListNumber(const TAutoList* list) const {
  auto it = Ctx.ListNumbers.find(list);
  return it == Ctx.ListNumbers.end() ? 0 : it->second;
}

int32_t TRtfWriter::DefaultParagraphFontStyle() const {
  return std::max<int32_t>(1, Doc->Styles ? Doc->Styles->StyleCount() : 0);
}

// ---------------------------------------------------------------------------------------------
// The order of a written file

bool WriteRtf(TDocWriteContext& ctx) {
  // A cancelled save (EAbort from FlushOutput) must not leave the next write with stale flags,
  // formats or a raised picture counter.
  TRtfWriterStateGuard guard;
  // An encrypted file is framed by the save routine around this writer.
  TRtfWriter writer(ctx);
  writer.Write();
  if (!ctx.Options.ToMemory) ctx.FlushOutput();
  return true;
}

namespace {

// The flag test saves scanning paragraphs without shapes. The walk steps over each inline code
// whole, as TCollector::Text does, so bytes inside a value are never taken for the start of a
// code.
int32_t CountShapeCodes(const TPar& par) {
  if (!(par.Flags & pfHasShape)) return 0;
  int32_t n = 0;
  const TMemory& t = par.Text;
  for (int32_t b = 0; b + kInlineCodeSize <= t.Size;) {
    if (GetLE16(t.Data + b) == 0) {
      if (t.Data[b + 2] == icShape) ++n;
      b += kInlineCodeSize;
    } else {
      b += 2;
    }
  }
  return n;
}

}  // namespace

void TRtfWriter::Write() {
  const TDocSavingOptions& o = Ctx.Options;
  // The flags, stack, character set and current format start afresh, but BinaryPictures is left
  // alone. A write nested inside one with binary pictures therefore carries its pictures as binary
  // too.
  State.Flags = 0;
  State.FormatStack.clear();
  State.Charset = kAnsiCharset;
  State.CurrentCharFormat = DefaultCharFormat;
  const bool binary = ToFile() && (LoadSaveOptions.Flags & lsfCompactRtf) && (GeneralOptions.FlagsDOff & kFlagsDOffBinaryPictures);
  if (binary) ++State.BinaryPictures;
  // Lowers the counter again on every way out of Write, including an exception from the output. It
  // acts only if this call raised it.
  struct TBinaryBack {
    TRtfWriterState& s;
    bool on;
    ~TBinaryBack() {
      if (on) --s.BinaryPictures;
    }
  } binaryBack{State, binary};

  if (o.ToMemory && o.Target) {
    // Room for the whole output at once; what the target already holds stays.
    int64_t room;
    if (o.Flags & sfFragment) {
      room = 65536LL * (Doc->Graphics ? Doc->Graphics->Count : 0);
    } else {
      int32_t first = std::max(0, o.Range.Start.Pos.Par), last = std::min(o.Range.End.Pos.Par, Doc->ParCount() - 1);
      room = 256LL * std::max(0, last - first + 1);
      // The estimate is 256 bytes per paragraph and 64 KB per shape: 10 paragraphs with 2 shapes
      // give 2560 + 131072 = 133632 bytes. It is capped at 64 MB and does not limit the output,
      // which can still grow past it.
      for (int32_t p = first; p <= last; ++p) room += 65536LL * CountShapeCodes(*Doc->Par(p));
    }
    const int32_t held = o.Target->Size;
    room = std::min<int64_t>(room, 64LL << 20);
    if (room > 0) {
      o.Target->SetSize(static_cast<int32_t>(held + room));
      o.Target->SetSize(held);
    }
  }

  // Doc->CompactRtf counts for memory targets as well; the save option, the COD format and a safe
  // copy count only when writing to a file. Compact output also turns on picture mode, which
  // binary pictures turn on by themselves too.
  const bool compact = Doc->CompactRtf ||
                       (ToFile() && ((LoadSaveOptions.Flags & lsfCompactRtf) || o.Format == dfCod || Doc->MakingSafeCopy));
  if (compact) State.Flags |= wfCompact | wfPictureMode;
  if (State.BinaryPictures > 0) State.Flags |= wfPictureMode;

  OpenGroup();
  WriteControl("\\rtf1\\ansi\\uc0");
  if (o.Flags & sfFragment) {
    WriteFragment();
  } else {
    WriteKeywordInt(kwDeflang, SettingDefaultLanguage());
    if (Doc->DefaultLangCoding != 0) WriteKeywordInt(kwDeflangcoding, Doc->DefaultLangCoding);
    // The font table has to come first, as it gives out the numbers that FontNumber returns for
    // the styles, list levels and body. RTF also expects these tables ahead of whatever refers to
    // them.
    WriteFontTable();
    WriteColourTable();
    WriteStyleSheet();
    WriteListTable();
    if (!(o.Flags & sfNoDocumentSettings)) {
      WriteInfoGroup();
      WriteDocumentProps();
    }
    WriteBody();
  }
  CloseGroup();
}

// A fragment holds only the document's shapes and a closing paragraph end, without font, colour,
// style or list tables.
void TRtfWriter::WriteFragment() {
  WriteKeyword(kwShpsel);
  if (Doc->Graphics)
    for (int32_t i = 0; i < Doc->Graphics->Count; ++i) WriteShape(Doc->Graphics->Get<TShape>(i), -1);
  WriteRaw("\\\r");
}

// ----- Font and colour tables

void TRtfWriter::WriteFontTable() {
  WriteGroupKeyword(kwFonttbl);
  int32_t number = 0;
  for (TWriteFont& f : Ctx.Fonts) {
    uint16_t mask = f.CharsetMask;
    // A symbol font gets the single entry for bit 0. For the others bit 0 is cleared, and a font
    // that no character from 128 up has marked falls back to ANSI, so the mask always has a bit
    // among the nine and first ends up as a real number.
    if (f.Symbol) {
      mask = 1;
    } else {
      mask &= static_cast<uint16_t>(~1u);
      if ((mask & 0x1FF) == 0) mask = 1u << kAnsiCharset;
    }
    TRegFont* reg = FontOfHandle(f.Font);
    int32_t first = -1;
    for (int i = 0; i < 9; ++i) {
      if (!(mask & (1u << i))) continue;
      if (first < 0) first = number;
      // A font takes one number per character set it uses. If the next free number is 5 and bits 1
      // and 4 are set, it is written as \f5 with \fcharset238 and \f6 with \fcharset161.
      f.Numbers[i] = number;
      OpenGroup();
      WriteKeywordInt(kwF, number);
      WriteKeywordInt(kwFcharset, RtfCharsetValues[i]);
      WriteText(reg ? WideStringView(reg->FaceName) : WideStringView());
      WriteRaw(";}");
      ++number;
    }
    // Character sets without an entry share the font's first number, so FontNumber has an answer
    // for every position. In the example above the other seven positions all get 5.
    for (int i = 0; i < 9; ++i)
      if (!(mask & (1u << i))) f.Numbers[i] = first;
    // The character sets a font has an entry for (the symbol bit stands for a symbol font).
    f.CharsetMask = mask;
  }
  CloseGroup();
}

void TRtfWriter::WriteColourTable() {
  WriteGroupKeyword(kwColortbl);
  // The lone ";" is entry 0, an empty definition that readers take as their default colour. The
  // loop starts at 1 for that reason, which keeps a colour's position in Ctx.Colours equal to its
  // number in the table.
  WriteRaw(";");
  for (int32_t i = 1; Ctx.Colours && i < Ctx.Colours->Count; ++i) {
    const uint32_t c = static_cast<uint32_t>(Ctx.Colours->Items[i]);
    // A colour holds red in its lowest byte: 0x00336699 is written as \red153\green102\blue51. The
    // top byte is not written.
    WriteKeywordInt(kwRed, static_cast<int32_t>(c & 0xFF));
    WriteKeywordInt(kwGreen, static_cast<int32_t>((c >> 8) & 0xFF));
    WriteKeywordInt(kwBlue, static_cast<int32_t>((c >> 16) & 0xFF));
    WriteRaw(";");
  }
  CloseGroup();
}

// ----- Style sheet

namespace {

// The id of the built-in style of that canonical name (-1 when none).
int32_t BuiltinStyleIdOf(const char16_t* name) {
  for (int32_t i = 0; i < kBuiltinStyleCount; ++i)
    if (BuiltinStyleNames[i] && WideStringView(BuiltinStyleNames[i]) == name) return i;
  return -1;
}

WideString AddedStyleName(const char16_t* name) {
  int32_t id = BuiltinStyleIdOf(name);
  return id >= 0 ? BuiltinStyleDisplayName(id) : WideString(name);
}

}  // namespace

void TRtfWriter::WriteStyleSheet() {
  State.Flags |= wfStyleSheet;
  // No ";" after the keyword: other readers show it as text at the start of the document.
  WriteGroupKeyword(kwStylesheet);
  // Document styles are numbered from 0 and the character styles follow on. With 5 styles, 0 to 4
  // are taken, Default Paragraph Font is 5 and the two reference styles are 6 and 7. Without
  // styles Normal is 0 and these become 1, 2 and 3, since DefaultParagraphFontStyle never returns
  // less than 1.
  const int32_t n = DefaultParagraphFontStyle();
  const int32_t count = Doc->Styles ? Doc->Styles->StyleCount() : 0;
  std::vector<TCharFormat> cfs;
  std::vector<TParFormat> pfs;
  if (count > 0) GetAllStyleFormats(*Doc->Styles, cfs, pfs, 0);
  for (int32_t i = 0; i < count; ++i) WriteStyle(i, cfs[static_cast<size_t>(i)], pfs[static_cast<size_t>(i)]);
  if (count == 0) {
    // Paragraphs without a style word are in style 0: a document without styles (plain text
    // read in) still names it, so that it is no character style.
    WriteControl("{\\snext0");
    Ctx.WriteByte(' ');
    Ctx.NeedDelimiter = 0;
    WriteText(AddedStyleName(u"Normal"));
    WriteRaw(";}");
  }
  if (!(Options() & sfNoDocumentSettings)) {
    // The reference styles come before Default Paragraph Font (their numbers stay): some readers
    // let the last entry's formatting leak into every paragraph after \pard, and the reference
    // styles are superscript.
    char buf[96];
    const TCharFormat* marks[2] = {&Doc->FootnoteMarkFormat, &Doc->EndnoteMarkFormat};
    const char16_t* names[2] = {u"Footnote Reference", u"Endnote Reference"};
    for (int k = 0; k < 2; ++k) {
      snprintf(buf, sizeof buf, "{\\*\\cs%d\\additive\\sbasedon%d", n + 1 + k, n);
      WriteControl(buf);
      for (int a = 0; a < kCharAttrCount; ++a)
        if (marks[k]->Get(a) != kUndefined32) WriteCharAttr(a, marks[k]->Get(a));
      Ctx.WriteByte(' ');
      Ctx.NeedDelimiter = 0;
      WriteText(AddedStyleName(names[k]));
      WriteRaw(";}");
    }
    snprintf(buf, sizeof buf, "{\\*\\cs%d\\additive", n);
    WriteControl(buf);
    WriteText(AddedStyleName(u"Default Paragraph Font"));
    WriteRaw(";}");
  }
  CloseGroup();
  State.Flags &= static_cast<uint8_t>(~wfStyleSheet);
}

// The style is described twice: first as its full format, with what it inherits, for any reader,
// then as its own settings alone in \stloverrides. Both formats come in by value because the
// attributes equal to the defaults are struck from them here. Style 0 gets no number word, which
// is how RTF marks it.
void TRtfWriter::WriteStyle(int32_t index, TCharFormat cf, TParFormat pf) {
  TStyle* style = Doc->Styles->StyleAt(index);
  OpenGroup();
  if (index != 0) WriteKeywordInt(kwS, index);
  if (style->Shortcut != 0) {
    const uint32_t modifiers = style->Shortcut & 0xFF, key = (style->Shortcut >> 8) & 0xFF;
    WriteDestKeyword(kwKeycode);
    if (modifiers & 1) WriteKeyword(kwShift);
    if (modifiers & 4) WriteKeyword(kwCtrl);
    if (modifiers & 2) WriteKeyword(kwAlt);
    // Key codes 112 to 135 are the function keys F1 to F24, so 112 gives \fn1 and 135 gives \fn24.
    // Other keys are written as a character after the space that ends the modifier words.
    if (key >= 112 && key <= 135) {
      WriteKeywordInt(kwFn, static_cast<int32_t>(key) - 111);
    } else {
      Ctx.WriteByte(' ');
      Ctx.NeedDelimiter = 0;
      WriteTextByte(static_cast<uint8_t>(key));
    }
    CloseGroup();
  }
  if (style->BasedOn != -1) WriteKeywordInt(kwSbasedon, style->BasedOn);
  WriteKeywordInt(kwSnext, style->NextStyle);

  for (int a = 0; a < kCharAttrCount; ++a)
    if (cf.Get(a) == DefaultCharFormat.Get(a)) cf.Set(a, kUndefined32);
  for (int a = 0; a < kParAttrCount; ++a)
    if (pf.Get(a) == DefaultParFormat.Get(a)) ClearParAttr(pf, a);
  ClearParAttr(pf, TParFormat::Style);
  if (style->IsHeading()) ClearParAttr(pf, TParFormat::OutlineLevel);
  for (int a = 0; a < kCharAttrCount; ++a)
    if (cf.Get(a) != kUndefined32) WriteCharAttr(a, cf.Get(a));
  WriteParFormat(pf, UndefinedParFormat);

  // Keeps what the full format above cannot show: which attributes the style sets itself and which
  // it inherits. An attribute the style sets back to the default value was struck out above and
  // appears only here.
  WriteDestKeyword(kwStloverrides);
  for (int a = 0; a < kCharAttrCount; ++a)
    if (style->CharFormat.Get(a) != kUndefined32) WriteCharAttr(a, style->CharFormat.Get(a));
  TParFormat own = style->ParFormat;
  ClearParAttr(own, TParFormat::Style);
  WriteParFormat(own, UndefinedParFormat);
  CloseGroup();
  Ctx.WriteByte(' ');
  const WideString name = style->BuiltinId >= 0 ? BuiltinStyleDisplayName(style->BuiltinId) : style->Name;
  WriteText(name);
  WriteRaw(";}");
}

// ----- List table

void TRtfWriter::WriteListTable() {
  State.Flags |= wfListTable;
  ListPictures.clear();
  // Gathered before any level is written, because \levelpicture refers to a picture by its
  // position in this vector, which is also the order of the \listpicture group.
  for (TAutoList* list : Ctx.Lists)
    for (int32_t l = 0; l < list->UsedLevelCount(); ++l)
      if (list->Levels[l].Picture) ListPictures.push_back(list->Levels[l].Picture);
  WriteDestKeyword(kwListtable);
  if (!ListPictures.empty()) {
    const uint8_t flags = State.Flags;
    State.Flags |= wfPictureMode;
    WriteDestKeyword(kwListpicture);
    for (TShape* picture : ListPictures) {
      WriteDestKeyword(kwShppict);
      WritePicture(picture);
      CloseGroup();
    }
    CloseGroup();
    // Puts back only the picture mode bit, leaving the other flags as they are now.
    State.Flags = static_cast<uint8_t>((State.Flags & ~wfPictureMode) | (flags & wfPictureMode));
  }
  for (TAutoList* list : Ctx.Lists) WriteList(*list);
  WriteRaw("}{\\*");
  WriteKeyword(kwListoverridetable);
  for (TAutoList* list : Ctx.Lists) {
    const int32_t m = ListNumber(list);
    WriteGroupKeyword(kwListoverride);
    // The id ties an override to its list and has to match the one in WriteList. List 2 has the id
    // 65537 in both places, and \ls2 is the number that selects it.
    WriteKeywordInt(kwListid, 65535 + m);
    WriteKeywordInt(kwListoverridecount, 0);
    WriteKeywordInt(kwLs, m);
    CloseGroup();
  }
  CloseGroup();
  State.Flags &= static_cast<uint8_t>(~wfListTable);
}

void TRtfWriter::WriteList(TAutoList& list) {
  WriteGroupKeyword(kwList);
  if (list.SingleLevel) WriteKeyword(kwListsimple);
  for (int32_t l = 0; l < list.UsedLevelCount(); ++l) WriteListLevel(list.Levels[l]);
  WriteKeywordInt(kwListid, 65535 + ListNumber(&list));
  CloseGroup();
}

void TRtfWriter::WriteListLevel(const TListLevel& level) {
  WriteGroupKeyword(kwListlevel);
  WriteKeywordInt(kwLevelstartat, level.Start);
  WriteKeywordInt(kwLevelnfc, level.NumberStyle);
  if (level.Picture) {
    // A picture shared by several levels is in the vector more than once; the search gives the
    // first position, which holds the same picture.
    auto it = std::find(ListPictures.begin(), ListPictures.end(), level.Picture);
    WriteKeywordInt(kwLevelpicture, static_cast<int32_t>(it - ListPictures.begin()));
  }
  WriteKeywordInt(kwLeveljc, level.Alignment);

  // The level text: its length, then the text with the placeholders of the levels as escapes.
  const uint8_t flags = State.Flags;
  State.Flags &= static_cast<uint8_t>(~wfCompact);
  const WideString& text = level.NumberText;
  WriteGroupKeyword(kwLeveltext);
  Ctx.WriteByte(' ');
  // The first escape is the length in characters, where a placeholder counts as one. A text made
  // of the placeholder for level 0 and a full stop is written as \'02\'00. and then the closing
  // ";".
  WriteHexChar(static_cast<uint8_t>(std::min<size_t>(text.size(), 255)));
  for (char16_t c : text) {
    if (c < 32)
      WriteHexChar(static_cast<uint8_t>(c));
    else
      WriteText(WideStringView(&c, 1));
  }
  WriteRaw(";}");
  WriteGroupKeyword(kwLevelnumbers);
  for (uint8_t position : LevelNumberPositions(text)) WriteHexChar(position);
  WriteRaw(";}");
  State.Flags = static_cast<uint8_t>((State.Flags & ~wfCompact) | (flags & wfCompact));

  WriteKeywordInt(kwLevelfollow, level.Follow);
  if (level.NoRestart) WriteKeyword(kwLevelnorestart);
  if (level.Legal) WriteKeyword(kwLevellegal);
  for (int a = 0; a < kCharAttrCount; ++a)
    if (level.CharFormat.Get(a) != kUndefined32) WriteCharAttr(a, level.CharFormat.Get(a));
  // Attributes the level leaves open are filled from the defaults first, so the comparison with
  // DefaultParFormat meets no undefined values.
  TParFormat pf = level.ParFormat;
  FillUndefinedParAttrs(pf, DefaultParFormat);
  WriteParFormat(pf, DefaultParFormat);
  CloseGroup();
}

// ----- Information group and document properties

namespace {

const char* const kFormatNames[7] = {"RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT"};

}  // namespace

void TRtfWriter::WriteInfoGroup() {
  TDoc& d = *Doc;
  const bool safeCopy = d.MakingSafeCopy != 0;
  const bool copy = (Options() & sfCopy) != 0;
  WriteDestKeyword(kwGenerator);
  Ctx.WriteByte(' ');
  WriteRaw(RtfGeneratorName);
  CloseGroup();

  WriteGroupKeyword(kwInfo);
  if (safeCopy) {
    WriteStarDestination(kwAutosavedorigname, Ctx.Options.PreviousName);
    const int32_t f = d.Format;
    if (f >= 0 && f < 7) WriteStarDestination(kwAutosavedorigfmt, Utf8ToWide(kFormatNames[f]));
  }
  WriteTextDestination(kwOperator, WideStringView(d.FieldValues.LastSavedBy));
  // A time of 0 means "not known" and writes no group, so the calls below can pass times on
  // without checking them.
  auto date = [&](int32_t keyword, TDateTime t) {
    if (t == 0) return;
    const TSystemTime st = DecodeDateTime(t);
    WriteGroupKeyword(keyword);
    WriteKeywordInt(kwYr, st.Year);
    WriteKeywordInt(kwMo, st.Month);
    WriteKeywordInt(kwDy, st.Day);
    WriteKeywordInt(kwHr, st.Hour);
    WriteKeywordInt(kwMin, st.Minute);
    WriteKeywordInt(kwSec, st.Second);
    CloseGroup();
  };
  // The times a file gave are kept; a document made here has its own creation time.
  const TAutoDocProps& a = d.DocProps.Auto;
  const TDateTime created = a.Created != 0 ? a.Created : d.CreatedAt;
  date(kwCreatim, created);
  // The revision time is left out when it equals the creation time, and the lambda drops it when
  // the document has never been given one. For the print time, the document's current value goes
  // before the one from its stored properties.
  if (d.FieldValues.SavedAt != created) date(kwRevtim, d.FieldValues.SavedAt);
  date(kwPrintim, d.FieldValues.PrintedAt != 0 ? d.FieldValues.PrintedAt : a.Printed);

  const TDocProps& p = d.DocProps;
  WriteTextDestination(kwTitle, WideStringView(p.Title));
  WriteTextDestination(kwSubject, WideStringView(p.Subject));
  WriteTextDestination(kwAuthor, WideStringView(p.Author));
  WriteStarDestination(kwManager, p.Manager);
  WriteStarDestination(kwCompany, p.Company);
  WriteStarDestination(kwCategory, p.Category);
  WriteTextDestination(kwKeywords, WideStringView(p.Keywords));
  WriteTextDestination(kwDoccomm, WideStringView(p.Comments));

  const int32_t counts[4] = {a.CharsWithSpaces, a.Chars, a.Words, a.Pages};
  const int32_t countWords[4] = {kwNofcharsws, kwNofchars, kwNofwords, kwNofpages};
  for (int i = 0; i < 4; ++i)
    if (counts[i] > 0) WriteIntGroup(countWords[i], counts[i]);
  if (!d.SaveRecentOnly) WriteIntGroup(kwVersion, a.Version);

  const bool clippyBank = d.FileName == GetClippyBankFileName();
  if (safeCopy && d.SpecialDoc) WriteKeyword(kwClippybank);
  // The caret position goes into safe copies and the clippy bank whatever the settings say, and
  // into other files only if the option is on and this is no copy. A paragraph or offset of 0
  // writes no word.
  if (safeCopy || clippyBank || ((LoadSaveOptions.Flags & lsfSaveCaretPosition) && !copy)) {
    if (d.Caret.Pos.Par > 0) WriteKeywordInt(kwDskparnr, d.Caret.Pos.Par);
    if (d.Caret.Pos.Offset > 0) WriteKeywordInt(kwDskcharnr, d.Caret.Pos.Offset);
  }
  // An ordinary copy leaves out the writing target, while safe copies, backups and special
  // documents keep it. The three words are written together as soon as the kind or the value is
  // set.
  const bool plainCopy = copy && !safeCopy && !d.MakingBackup && !d.SpecialDoc;
  if (!plainCopy && (d.WritingTargetKind != 0 || d.WritingTarget != 0)) {
    WriteKeywordInt(kwWrttargtype, d.WritingTargetKind);
    WriteKeywordInt(kwWrttarg, d.WritingTarget);
    WriteKeywordInt(kwWrttargrelto, d.WritingTargetRef);
  }
  if (TableSelectionKind() != 0) WriteKeywordInt(kwTblseltype, TableSelectionKind());
  CloseGroup();
}

void TRtfWriter::WriteDocumentProps() {
  TDoc& d = *Doc;
  // The settings here are mostly written only where they differ from a fixed value, such as a zoom
  // of 100 or a tab interval of 720, which are also what RTF assumes when the word is absent.
  if (d.Zoom != 100) WriteKeywordInt(kwViewscale, d.Zoom);
  // The inverse of what the reader takes: \viewzk1 whole page, 2 page width, 3 text width.
  if (d.FitMode == 1) WriteKeywordInt(kwViewzk, 2);
  if (d.FitMode == 2) WriteKeywordInt(kwViewzk, 3);
  if (d.FitMode == 3 || d.FitMode == 4) WriteKeywordInt(kwViewzk, 1);
  if (d.DefaultTabInterval != 720) WriteKeywordInt(kwDeftab, d.DefaultTabInterval);
  WriteKeyword(kwHtmautsp);
  WriteKeyword(kwUseltbaln);
  WriteKeyword(kwAlntblind);

  // These note words apply to the whole document, so the options of the first section stand for
  // all of it. A document without sections uses the built-in defaults.
  TNoteOptions foot = DefaultFootnoteOptions, end = DefaultEndnoteOptions;
  if (d.Sections && d.Sections->Count > 0) {
    const TSection* first = d.Sections->Get<TSection>(0);
    foot = first->FootnoteOptions;
    end = first->EndnoteOptions;
  }
  // Pairs each number format with the word at the same position, for footnotes and endnotes alike:
  // format 9 is the sixth entry and gives \ftnnchi or \aftnnchi. A format not in the table writes
  // no word.
  auto numbering = [&](int32_t format, const int32_t words[6]) {
    static const int32_t kFormats[6] = {0, 1, 2, 3, 4, 9};
    for (int i = 0; i < 6; ++i)
      if (format == kFormats[i]) WriteKeyword(words[i]);
  };
  if (foot.Location == 1) WriteKeyword(kwFtnbj);
  if (foot.Location == 2) WriteKeyword(kwFtntj);
  static const int32_t kFootWords[6] = {kwFtnnar, kwFtnnruc, kwFtnnrlc, kwFtnnauc, kwFtnnalc, kwFtnnchi};
  numbering(foot.NumberFormat, kFootWords);
  if (foot.StartAt != 1) WriteKeywordInt(kwFtnstart, foot.StartAt);
  if (foot.Restart == 1) WriteKeyword(kwFtnrestart);
  if (foot.Restart == 2) WriteKeyword(kwFtnrstpg);

  const THyphenationRecord& h = HyphenationRecord();
  if (h.Automatic) WriteKeywordInt(kwHyphauto, 1);
  if (!h.Capitals) WriteKeywordInt(kwHyphcaps, 0);
  if (h.Zone != 360) WriteKeywordInt(kwHyphhotz, h.Zone);
  if (h.Limit != 0) WriteKeywordInt(kwHyphconsec, h.Limit);

  if (end.Location == 0) WriteKeyword(kwAendnotes);
  if (end.Location == 3) WriteKeyword(kwAenddoc);
  static const int32_t kEndWords[6] = {kwAftnnar, kwAftnnruc, kwAftnnrlc, kwAftnnauc, kwAftnnalc, kwAftnnchi};
  numbering(end.NumberFormat, kEndWords);
  if (end.StartAt != 1) WriteKeywordInt(kwAftnstart, end.StartAt);
  if (end.Restart == 1) WriteKeyword(kwAftnrestart);
}
