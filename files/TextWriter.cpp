// The plain-text writer: the document's text in one of the text encodings, with the line ends of
// the chosen convention. Breaks, cell ends and the special characters are mapped to what plain
// text can hold; a file gets the encoding's byte-order mark, the list labels, and no line end
// after its last paragraph.
#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/InlineCodes.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "files/DocSave.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

// Line ends are carried as LF while a paragraph is mapped: a real LF never reaches the writer
// (code 10 is a picture, written as a space).
constexpr char16_t kLineEnd = u'\n';

// The positions of a paragraph, in order, whose face of the symbol code page shows them as other
// characters (a Symbol bullet where no Symbol font is installed), with what is shown.
using TShownChars = std::vector<std::pair<int32_t, uint32_t>>;

class TSymbolFaces {
 public:
  void Collect(const TPar& par, TShownChars& out) {
    out.clear();
    const TMemory& text = par.Text;
    int32_t font = DefaultCharFormat.Font;
    const TFontHandle* face = Face(font);
    int32_t pos = 0;
    for (int32_t b = 0; b + 2 <= text.Size;) {
      const char16_t c = GetLE16(text.Data + b);
      if (c == 0) {
        if (b + kInlineCodeSize > text.Size) break;
        const uint8_t kind = text.Data[b + 2];
        if (kind == caFont) {
          font = GetLE32s(text.Data + b + 3);
          face = Face(font);
        } else if (IsObjectCodeKind(kind)) {
          ++pos;
        }
        b += kInlineCodeSize;
        continue;
      }
      if (face) {
        const uint32_t shown = face->ShownChar(c);
        if (shown != c) out.emplace_back(pos, shown);
      }
      ++pos;
      b += 2;
    }
  }

 private:
  // The recoding face of a font handle, nullptr for the others (most).
  const TFontHandle* Face(int32_t font) {
    auto it = faces_.find(font);
    if (it == faces_.end()) {
      const TRegFont* f = FontOfHandle(font);
      it = faces_.emplace(font, f ? RecodedSymbolFace(f->FaceName) : nullptr).first;
    }
    return it->second.get();
  }
  std::unordered_map<int32_t, std::shared_ptr<TFontHandle>> faces_;
};

void AppendMapped(TDoc& doc, int32_t par, const char16_t* text, int32_t start, int32_t end, WideString& out,
                  const TShownChars* shown = nullptr) {
  size_t next = 0;
  if (shown)
    while (next < shown->size() && (*shown)[next].first < start) ++next;
  for (int32_t i = start; i < end; ++i) {
    char16_t c = text[i];
    if (shown && next < shown->size() && (*shown)[next].first == i) {
      const uint32_t s = (*shown)[next++].second;
      if (s > 0xFFFF) {
        out += static_cast<char16_t>(0xD800 + ((s - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((s - 0x10000) & 0x3FF));
      } else {
        out += static_cast<char16_t>(s);
      }
      continue;
    }
    switch (c) {
      case 2:  // paragraph mark
      case 3:  // section break
      case 6:  // column break
      case 7:  // line break
      case 13:
        out += kLineEnd;
        break;
      case 4:  // cell end: the row's last cell ends the line
        out += par + 1 < doc.ParCount() && doc.IsRowEndPar(par + 1) ? kLineEnd : u'\t';
        break;
      case 5:   // row end
      case 16:  // note mark
        break;
      case 8:
        out += u'\f';
        break;
      case 10:
        out += u' ';
        break;
      case 11:
        out += u'\u00A0';
        break;
      case 12:
        out += u'\u0010';  // typed back in, it becomes a no-break hyphen again
        break;
      case 15:
        out += u'\u00AD';
        break;
      default:
        out += c;
    }
  }
}

// The label written before a numbered paragraph: "* " for a bullet.
WideString LabelText(TPar& par) {
  if (TAutoList* list = ListOfFormat(par.Format)) {
    const TListLevel& lv = list->Level(ListLevelOfFormat(*list, par.Format));
    if (lv.NumberStyle >= 0 && lv.NumberStyle <= 255 && IsBulletNumberStyle(static_cast<uint8_t>(lv.NumberStyle)))
      return u"* ";
  }
  return par.GetListLabelText();
}

// Calls write with each paragraph of the range mapped for plain text, as a file (labels, no
// final paragraph mark unless the text file read had a final line end) or a memory block gets it.
void ForEachMappedParagraph(TDoc& doc, const TTextRange& range, bool toFile,
                            const std::function<void(const WideString&)>& write) {
  int32_t first = range.Start.Pos.Par, last = std::min(range.End.Pos.Par, doc.ParCount() - 1);
  // Labels exist only once the lists are numbered: a document loaded without a window has none.
  if (toFile) NumberListsIfUnnumbered(doc, first, last);
  // Only a paragraph mark is left out: a last paragraph read from a file without a final line end
  // has none, and its last character is text.
  bool cut = toFile && !doc.TextEndsWithLineEnd && last >= 0 && range.End.Pos.Par == last && range.End.Pos.Offset == doc.ParLength(last) &&
             range.End.Pos.Offset > 0 && doc.CharAt(last, range.End.Pos.Offset - 1) == scContainerBreak;
  WideString mapped;
  TSymbolFaces symbolFaces;
  TShownChars shown;
  for (int32_t p = first; p <= last; ++p) {
    TPar& par = *doc.Par(p);
    int32_t start, end;
    doc.RangeSpanInPar(range, p, start, end);
    if (cut && p == last) --end;
    mapped.clear();
    if (toFile && start == 0 && (end == par.Length || (cut && p == last)) && par.IsNumbered()) {
      WideString label = LabelText(par);
      AppendMapped(doc, p, label.data(), 0, static_cast<int32_t>(label.size()), mapped);
    }
    {
      symbolFaces.Collect(par, shown);
      TPlainText text(par);
      AppendMapped(doc, p, text.Text, std::max(0, start), std::min(end, par.Length), mapped, &shown);
    }
    write(mapped);
  }
}

void WriteLineEnd(TDocWriteContext& ctx) {
  static const char16_t kEnds[4][3] = {u"\r\n", u"\r", u"\n", u"\n\r"};
  const char16_t* e = kEnds[std::clamp<int>(ctx.Options.LineBreaks, 0, 3)];
  for (; *e; ++e) {
    switch (ctx.Options.TextEncoding) {
      case 2:
        ctx.WriteWord(*e);
        break;
      case 3:
        ctx.WriteWord(static_cast<uint16_t>(*e << 8));
        break;
      default:
        ctx.WriteByte(static_cast<uint8_t>(*e));
    }
  }
}

void WriteUtf8(TDocWriteContext& ctx, const char16_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    uint8_t b[4];
    int32_t k;
    if (c < 0x80) {
      b[0] = static_cast<uint8_t>(c);
      k = 1;
    } else if (c < 0x800) {
      b[0] = static_cast<uint8_t>(0xC0 | c >> 6);
      b[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      k = 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      uint32_t cp = 0x10000 + (((c & 0x3FF) << 10) | (s[++i] & 0x3FF));
      b[0] = static_cast<uint8_t>(0xF0 | cp >> 18);
      b[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      b[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      k = 4;
    } else {
      b[0] = static_cast<uint8_t>(0xE0 | c >> 12);
      b[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      k = 3;
    }
    ctx.WriteBytes(b, k);
  }
}

// A run of characters without line ends in the context's encoding.
void WriteRun(TDocWriteContext& ctx, const char16_t* s, size_t n) {
  if (n == 0) return;
  int32_t enc = ctx.Options.TextEncoding;
  if (enc == 2 || enc == 3) {
    for (size_t i = 0; i < n; ++i) ctx.WriteWord(enc == 2 ? s[i] : static_cast<uint16_t>((s[i] << 8) | (s[i] >> 8)));
  } else if (enc >= 4 && enc <= 11) {
    // One byte a unit: a character the code page lacks becomes "?".
    std::string bytes = WideToCodePage(WideStringView(s, n), enc + 1246);
    if (bytes.size() != n) {
      bytes.clear();
      for (size_t i = 0; i < n; ++i) {
        std::string one = WideToCodePage(WideStringView(s + i, 1), enc + 1246);
        bytes += one.size() == 1 ? one[0] : '?';
      }
    }
    ctx.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  } else {
    WriteUtf8(ctx, s, n);
  }
}

}  // namespace

bool WritePlainText(TDocWriteContext& ctx) {
  TDoc& doc = *ctx.Doc;
  const bool toFile = !ctx.Options.ToMemory;
  if (toFile) {
    static const uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF}, kLeMark[] = {0xFF, 0xFE}, kBeMark[] = {0xFE, 0xFF};
    switch (ctx.Options.TextEncoding) {
      case 1:
        ctx.WriteBytes(kUtf8Mark, 3);
        break;
      case 2:
        ctx.WriteBytes(kLeMark, 2);
        break;
      case 3:
        ctx.WriteBytes(kBeMark, 2);
        break;
    }
  }
  ctx.ParCounter = 0;
  ForEachMappedParagraph(doc, ctx.Options.Range, toFile, [&](const WideString& text) {
    size_t from = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != kLineEnd) continue;
      WriteRun(ctx, text.data() + from, i - from);
      if (i < text.size()) WriteLineEnd(ctx);
      from = i + 1;
    }
    ++ctx.ParCounter;
    ctx.UpdateSaveProgress();
  });
  if (toFile) ctx.FlushOutput();
  return true;
}

bool RangeFitsCodePage(TDoc& doc, const TTextRange& range, int32_t codePage) {
  bool fits = true;
  ForEachMappedParagraph(doc, range, true, [&](const WideString& text) {
    if (fits && !CanEncodeInCodePage(text, codePage)) fits = false;
  });
  return fits;
}
