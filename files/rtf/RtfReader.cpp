// The RTF reader: groups and the state saved with them, text and its conversion to UTF-16,
// control symbols, Unicode characters, destinations, skipped groups and the dispatch of control
// words by keyword index.
#include "files/rtf/RtfReader.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <new>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/SettingsStandIn.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "files/Readers.h"
#include "files/StandIns.h"
#include "foundation/CodePages.h"
#include "foundation/Languages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {


// The words that make a group a destination.
const std::bitset<kRtfKeywordCount>& DestinationWords() {
  // Built once, on first use. Afterwards each test for a destination is a single bit lookup.
  static const std::bitset<kRtfKeywordCount> words = [] {
    std::bitset<kRtfKeywordCount> b;
    for (int16_t k :
         {kwAftncn,     kwAftnsep,      kwAftnsepc,    kwAnnotation,  kwAtnauthor,     kwAtnicn,
          kwAtnid,      kwAtnref,       kwAtntime,     kwAtrfend,     kwAtrfstart,     kwAuthor,
          kwAutosavedorigfmt, kwAutosavedorigname, kwBkmkend, kwBkmkstart, kwBuptim,    kwCategory,
          kwColortbl,   kwComment,      kwCompany,     kwCreatim,     kwDatafield,     kwDo,
          kwDoccomm,    kwDptxbxtext,   kwFalt,        kwField,       kwFile,          kwFiletbl,
          kwFldinst,    kwFldrslt,      kwFnetwork,    kwFontemb,     kwFontfile,      kwFonttbl,
          kwFooter,     kwFooterf,      kwFooterl,     kwFooterr,     kwFootnote,      kwFtncn,
          kwFtnsep,     kwFtnsepc,      kwGenerator,   kwHeader,      kwHeaderf,       kwHeaderl,
          kwHeaderr,    kwInfo,         kwJpegdata,    kwKeywords,    kwLevelnumbers,  kwLeveltext,
          kwLfolevel,   kwList,         kwListlevel,   kwListoverride, kwListoverridetable, kwListpicture,
          kwListtable,  kwListtext,     kwManager,     kwNextfile,    kwNonshppict,    kwObjalias,
          kwObjclass,   kwObjdata,      kwObject,      kwObjname,     kwObjsect,       kwObjtime,
          kwOperator,   kwPicprop,      kwPict,        kwPn,          kwPnseclvl,      kwPntext,
          kwPntxta,     kwPntxtb,       kwPrintim,     kwPrivate1,    kwResult,        kwRevtbl,
          kwRevtim,     kwRxe,          kwShp,         kwShpinst,     kwShppict,       kwShprslt,
          kwShptxt,     kwSn,           kwSp,          kwStylesheet,  kwSubject,       kwSv,
          kwSvgdata,    kwTc,           kwTemplate,    kwTitle,       kwTxe,           kwUd,
          kwUpr,        kwXe})
      b.set(static_cast<size_t>(k));
    return b;
  }();
  return words;
}

// Unknown words have a negative index, so the range test must come before the lookup.
inline bool IsDestinationWord(int32_t k) { return k >= 0 && k < kRtfKeywordCount && DestinationWords()[static_cast<size_t>(k)]; }

// Converts bytes of one code page to UTF-16, ASCII directly.
void ConvertBytes(const uint8_t* bytes, int32_t count, int32_t codePage, WideString& out) {
  int32_t i = 0;
  while (i < count && bytes[i] < 0x80) out.push_back(bytes[i++]);
  // From the first non-ASCII byte on the rest is converted in one call, so that double-byte pairs
  // stay together.
  if (i < count) out += CodePageToWide(std::string_view(reinterpret_cast<const char*>(bytes + i), count - i), codePage);
}

}  // namespace

TRtfReader::TRtfReader(TDocReadContext& ctx) : Ctx(ctx), Doc(ctx.Doc) {}
TRtfReader::~TRtfReader() = default;

void TRtfReader::Enter() {
  // Counts nested calls, not groups: a \shp group costs three, for ParseGroup, ReadDestination and
  // ParseGroupInPlace. The limit protects the call stack. The exception ends the whole read, so
  // the missing Leave calls do not matter.
  if (++Nesting > kRtfMaxNesting) throw Exception("RTF groups nested too deeply");
}

void TRtfReader::ScanWordAt(int32_t offset, TRtfControlWord& w) const {
  // The offset leads to the word's first letter: 1 for "\word", 2 for "{\word" and 4 for
  // "{\*\word".
  RtfScanControlWord(Ctx.Pos + offset, Ctx.End, w);
}

// ---------------------------------------------------------------------------------------------
// Building text

void TRtfReader::AppendCode(uint8_t kind, int32_t value) { CurPar()->AppendCode(kind, value); }

void TRtfReader::AppendChar(char16_t c) {
  // A lead byte still waiting comes earlier in the text and has to be written first.
  FlushPendingLead();
  ::AppendChar(Ctx, c);
}

void TRtfReader::AppendSpecialChar(int32_t value) {
  FlushPendingLead();
  ::AppendSpecialChar(Ctx, value);
}

bool TRtfReader::AppendSpecialForChar(char16_t c) {
  int kind = RtfSpecialCharKind(c);
  if (!kind) return false;
  AppendSpecialChar(kind);
  return true;
}

void TRtfReader::AppendCharOrSpecial(char16_t c) {
  if (AppendSpecialForChar(c)) return;
  // Control characters without a special meaning do not enter the text.
  if (c < 0x20) return;
  // Symbol fonts may give their characters in the private range: 0xF041 becomes 0x41.
  if (Charset == 2 && c >= 0xF020) c = static_cast<char16_t>(c - 0xF000);
  AppendChar(c);
}

void TRtfReader::FlushPendingLead() {
  // PendingLead is -1 when no byte waits. The replacement character goes through the global
  // AppendChar, since the member function would call back here.
  if (PendingLead < 0) return;
  // A lead byte whose trail byte never came.
  PendingLead = -1;
  ::AppendChar(Ctx, 0xFFFD);
}

int32_t TRtfReader::CurrentCodePage() const {
  // While ReadGroupText collects a string, the document's own code page applies, not that of the
  // current font.
  if (Flags & rfAnsiStrings) return CodePage;
  // Symbol fonts have no code page of their own and are read as 1252.
  if (Charset == 2) return 1252;
  int32_t cp = CharsetToCodePage(Charset);
  // The OEM code pages of old fonts read as 1252; the Thai and East Asian pages stay.
  if (cp < 1250 && cp != 874 && !IsDoubleByteCodePage(cp)) cp = 1252;
  return cp;
}

char16_t TRtfReader::ByteToChar(uint8_t b) const {
  if (b < 0x80) return b;
  WideString w = CodePageToWide(std::string_view(reinterpret_cast<const char*>(&b), 1), CurrentCodePage());
  // A byte the code page cannot convert becomes the replacement character.
  return w.empty() ? char16_t(0xFFFD) : w[0];
}

void TRtfReader::AppendTextBytes(const uint8_t* bytes, int32_t count) {
  // The double-byte branch below reads bytes[0] without a test when a lead byte waits, so at least
  // one byte is needed.
  if (count <= 0) return;
  const int32_t cp = CurrentCodePage();
  WideString text;
  if (!IsDoubleByteCodePage(cp)) {
    FlushPendingLead();
    ConvertBytes(bytes, count, cp, text);
  } else {
    // A lead byte and its trail byte make one character, also across a run's end or an escape.
    std::string pairs;
    pairs.reserve(static_cast<size_t>(count) + 1);
    int32_t i = 0;
    if (PendingLead >= 0) {
      // The lead byte left from the last call and the first byte here form a pair, whatever that
      // first byte is.
      pairs.push_back(static_cast<char>(PendingLead));
      pairs.push_back(static_cast<char>(bytes[i++]));
      PendingLead = -1;
    }
    // The bytes are walked from the start because a trail byte can have the same value as a lead
    // byte; looking at the last byte alone would not tell which it is.
    while (i < count) {
      uint8_t b = bytes[i];
      if (IsLeadByte(cp, b)) {
        if (i + 1 >= count) {
          // The run ends in the middle of a character. The lead byte waits for the next call or
          // for FlushPendingLead.
          PendingLead = b;
          break;
        }
        pairs.push_back(static_cast<char>(b));
        pairs.push_back(static_cast<char>(bytes[i + 1]));
        i += 2;
      } else {
        pairs.push_back(static_cast<char>(b));
        ++i;
      }
    }
    ConvertBytes(reinterpret_cast<const uint8_t*>(pairs.data()), static_cast<int32_t>(pairs.size()), cp, text);
  }
  if (!text.empty()) CurPar()->AppendText(text);
}

int32_t TRtfReader::TextRunLength() const {
  const int32_t avail = static_cast<int32_t>(std::min<ptrdiff_t>(Ctx.End - Ctx.Pos, INT32_MAX));
  // The first byte is taken untested. The caller has already decided that it is text, as with a
  // 0xA0 trail byte, and the run always moves forward. At least one byte must be available.
  int32_t n = 1;
  while (n < avail && TextBytes[Ctx.Pos[n]]) ++n;
  return n;
}

void TRtfReader::ReadTextRun() {
  const uint8_t* p = Ctx.Pos;
  int32_t n = TextRunLength();
  const int32_t avail = static_cast<int32_t>(std::min<ptrdiff_t>(Ctx.End - p, INT32_MAX));
  // In a double-byte code page a run that ends in a lead byte takes its trail byte along, unless
  // that byte opens an escape or a group.
  if (PendingLead >= 0 || IsDoubleByteCodePage(CurrentCodePage())) {
    int32_t cp = CurrentCodePage();
    int32_t i = 0;
    // A waiting lead byte takes the first byte of this run as its trail, so counting characters
    // starts at the second.
    if (PendingLead >= 0) i = 1;
    while (i < n) i += IsLeadByte(cp, p[i]) ? 2 : 1;
    // When i lands beyond n, the last character began with a lead byte at the run's end. Before an
    // escape or a brace the run is left as it is, and AppendTextBytes keeps the lead byte waiting.
    if (i > n && n < avail && p[n] != '\\' && p[n] != '{' && p[n] != '}') ++n;
  }
  // Hidden text is not stored, but its bytes are still consumed below.
  if (!(Flags & rfHidden)) {
    if (Flags & rfMacCharset) {
      // The input must not be changed, so the Mac bytes are converted in a copy. Each byte stays
      // one byte, so n still holds.
      std::string mapped(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      MacRomanToAnsi(reinterpret_cast<const uint8_t*>(mapped.data()), reinterpret_cast<uint8_t*>(mapped.data()),
                     mapped.size());
      AppendTextBytes(reinterpret_cast<const uint8_t*>(mapped.data()), n);
    } else {
      AppendTextBytes(p, n);
    }
  }
  Advance(n);
}

// ---------------------------------------------------------------------------------------------
// Groups

void TRtfReader::PushGroupState() {
  if (Depth >= kRtfMaxNesting) throw Exception("RTF groups nested too deeply");
  // Pending tab stops and borders go into the format before it is copied; otherwise the restored
  // format would lack them.
  CommitParTabsAndBorders(CurPar()->Format);
  TRtfGroupState s;
  s.Charset = Charset;
  s.UcCount = UcCount;
  // Of all the flags only the hidden one is saved with the group; the others are managed by the
  // code that sets them.
  s.Hidden = (Flags & rfHidden) ? 1 : 0;
  s.ParFormat = CurPar()->Format;
  s.CharFormat = Ctx.CharFormat;
  Stack.push_back(s);
  ++Depth;
}

void TRtfReader::PopGroupState() {
  // A pop without a matching push does nothing.
  if (Depth <= 0 || Stack.empty()) return;
  // Must come before the charset and formatting change, since the waiting byte belongs to the
  // group that is ending.
  FlushPendingLead();
  --Depth;
  const TRtfGroupState& s = Stack.back();
  for (int a = kCharAttrCount - 1; a >= 0; --a) {
    int32_t v = s.CharFormat.Get(a);
    // Codes are written only for attributes that differ. If the group turned bold on, one code
    // turns it off again and the other attributes add nothing.
    if (v != Ctx.CharFormat.Get(a)) {
      AppendCode(static_cast<uint8_t>(a), v);
      Ctx.CharFormat.Set(a, v);
    }
  }
  Charset = s.Charset;
  // The saved format goes to the paragraph that is current now, which may be a later one than at
  // the push.
  CurPar()->Format = s.ParFormat;
  UcCount = s.UcCount;
  Flags = static_cast<uint16_t>(s.Hidden ? (Flags | rfHidden) : (Flags & ~rfHidden));
  // s refers to the top of the stack, so the entry is removed only after its last use.
  Stack.pop_back();
}

// Expects the position on the opening brace, though input without one goes straight to the body.
// The push parameter says whether formatting is restored at the group's end.
void TRtfReader::ParseGroup(bool push) {
  Enter();
  bool pushed = false;
  if (Peek() == '{') {
    if (Peek(1) == '\\' && RtfIsLetter(Peek(2))) {
      TRtfControlWord w;
      ScanWordAt(2, w);
      // A destination is handed over with the position still on its brace, because ReadDestination
      // measures from there and saves state itself where needed.
      if (IsDestinationWord(w.Index)) {
        ReadDestination(w);
        Leave();
        return;
      }
      // The state is saved before the first word acts, so that in "{\b text}" the bold ends with
      // the group.
      if (push) {
        PushGroupState();
        pushed = true;
      }
      Advance(2 + w.Consumed);
      // Inside a style definition, formatting words change the style being defined and not the
      // text.
      if (Flags & rfStyleDef && StyleDef)
        DispatchControlWord(w, StyleDef->CharFormat, StyleDef->ParFormat);
      else
        DispatchControlWord(w, Ctx.CharFormat, CurPar()->Format);
    } else if (Peek(1) == '\\' && Peek(2) == '*') {
      TRtfControlWord w;
      // Called for w alone. An unknown word after the star makes ReadDestination skip the whole
      // group.
      IsDestinationGroup(w);
      ReadDestination(w);
      Leave();
      return;
    } else {
      Advance(1);
      if (push) {
        PushGroupState();
        pushed = true;
      }
    }
    Refill();
  }
  ParseGroupBody();
  if (pushed) PopGroupState();
  Leave();
}

// For groups whose opening brace and word are already consumed; reads through the closing brace.
// Pass false when the caller saves the state itself or wants the changes to last.
void TRtfReader::ParseGroupInPlace(bool push) {
  Enter();
  if (push) PushGroupState();
  ParseGroupBody();
  if (push) PopGroupState();
  Leave();
}

void TRtfReader::ParseGroupBody() {
  while (!AtEnd()) {
    const int c = *Ctx.Pos;
    if (c == '{') {
      // A double-byte character cannot continue across the start of a group.
      FlushPendingLead();
      if (Peek(1) == '\\' && Peek(2) == '*') {
        TRtfControlWord w;
        IsDestinationGroup(w);
        ReadDestination(w);
      } else {
        ParseGroup(true);
      }
    } else if (c == '}') {
      Advance(1);
      Refill();
      break;
    } else if (c == 9 || c == 10 || c == 13 || c == 0xA0) {
      // 0xA0 is a character of its own, or the trail byte when a lead byte waits; in that case it
      // must reach the text reader and not end the pair.
      if (!(Flags & rfHidden) && !(c == 0xA0 && PendingLead >= 0)) {
        FlushPendingLead();
        AppendSpecialForChar(static_cast<char16_t>(c));
        Advance(1);
      } else if (c == 0xA0 && !(Flags & rfHidden)) {
        ReadTextRun();  // the trail byte of a double-byte character
      } else {
        Advance(1);
      }
    } else if (c == '\\') {
      if (RtfIsLetter(Peek(1))) {
        FlushPendingLead();
        TRtfControlWord w;
        ScanWordAt(1, w);
        Advance(1 + w.Consumed);
        if (Flags & rfStyleDef && StyleDef)
          DispatchControlWord(w, StyleDef->CharFormat, StyleDef->ParFormat);
        else
          DispatchControlWord(w, Ctx.CharFormat, CurPar()->Format);
      } else {
        ReadControlSymbol();
      }
    } else if (c < 0x20) {
      Advance(1);
    } else {
      ReadTextRun();
    }
    // More input is fetched only between whole items, so the code above can look ahead within the
    // current piece.
    Refill();
  }
}

void TRtfReader::ReadControlSymbol() {
  const int c = Peek(1);
  if (c == '\'') {
    const int hi = Peek(2), lo = Peek(3);
    if (hi < 0 || lo < 0 || HexDigitValues[static_cast<uint8_t>(hi)] == 255 ||
        HexDigitValues[static_cast<uint8_t>(lo)] == 255) {
      // The escape's two bytes go, and the characters after them are read as ordinary text.
      Advance(2);  // no byte follows: the escape is dropped
      return;
    }
    const uint8_t b = static_cast<uint8_t>(HexDigitValues[hi] * 16 + HexDigitValues[lo]);
    Advance(4);
    if (Flags & rfHidden) return;
    uint8_t t = b;
    if ((Flags & rfMacCharset) && t >= 0x80) t = MacRomanToAnsiTable[t - 0x80];
    // No flush has happened on this path, so escapes can build a pair: in code page 932, \'82
    // waits as the lead byte and \'a0 completes U+3042.
    if (TextBytes[t] || PendingLead >= 0 || IsLeadByte(CurrentCodePage(), t)) {
      AppendTextBytes(&t, 1);
      return;
    }
    FlushPendingLead();
    char16_t ch = ByteToChar(b);
    AppendCharOrSpecial(ch);
    return;
  }
  // Any other symbol ends a waiting double-byte character.
  FlushPendingLead();
  if (c < 0) {  // a backslash at the end of the input
    Advance(1);
    return;
  }
  Advance(2);
  switch (c) {
    case '\\':
    case '{':
    case '}':
      if (!(Flags & rfHidden)) AppendChar(static_cast<char16_t>(c));
      break;
    case 10:
    case 13:
      // A backslash before a line break means the same as \par, and counts in hidden text too.
      Par(CurPar()->Format);
      break;
    case '~':
      // The symbols ~, _ and - stand for the non-breaking space, the non-breaking hyphen and the
      // optional hyphen, stored as special characters.
      if (!(Flags & rfHidden)) AppendSpecialChar(11);
      break;
    case '_':
      if (!(Flags & rfHidden)) AppendSpecialChar(12);
      break;
    case '-':
      if (!(Flags & rfHidden)) AppendSpecialChar(15);
      break;
    default:
      break;
  }
}

void TRtfReader::ReadUnicodeChar(const TRtfControlWord& w, char16_t& c) {
  c = static_cast<char16_t>(static_cast<uint32_t>(w.Parameter) & 0xFFFF);
  int32_t count = 0;
  while (count < UcCount && !AtEnd()) {
    const int b = *Ctx.Pos;
    if (b == '\\' && RtfIsLetter(Peek(1))) {
      TRtfControlWord skip;
      ScanWordAt(1, skip);
      // Control words and groups inside the fallback are stepped over without counting as
      // characters.
      Advance(1 + skip.Consumed);
    } else if (b == '{') {
      SkipGroup();
    } else if (b == '}') {
      break;  // the fallback never takes the group's closing brace
    } else if (b == '\\') {
      // An escaped byte such as \'80 is four bytes long but counts as one character.
      Advance(Peek(1) == '\'' ? 4 : 2);
      ++count;
    } else if (b >= 0x20) {
      Advance(1);
      ++count;
    } else {
      Advance(1);
    }
    Refill();
  }
}

// ---------------------------------------------------------------------------------------------
// Destinations

bool TRtfReader::IsDestinationGroup(TRtfControlWord& w) const {
  // Looks ahead without moving. The word found is left in w even when the result is false, and
  // several callers use w alone.
  w = TRtfControlWord();
  if (Peek() != '{' || Peek(1) != '\\') return false;
  if (Peek(2) == '*') {
    if (Peek(3) == '\\' && RtfIsLetter(Peek(4))) ScanWordAt(4, w);
  } else if (RtfIsLetter(Peek(2))) {
    ScanWordAt(2, w);
  }
  return IsDestinationWord(w.Index);
}

bool TRtfReader::SkipGroup(int16_t watchA, int16_t watchB) {
  // Works only from an opening brace, which is why callers set the position back to the group's
  // start first.
  if (Peek() != '{') return false;
  bool seen = false;
  int64_t depth = 0;
  while (!AtEnd()) {
    const int c = *Ctx.Pos;
    if (c == '{') {
      ++depth;
      Advance(1);
    } else if (c == '}') {
      Advance(1);
      // The group is over when the braces balance, with the closing one consumed. Input that ends
      // earlier ends the loop as well.
      if (--depth == 0) break;
    } else if (c == '\\') {
      if (RtfIsLetter(Peek(1))) {
        TRtfControlWord w;
        ScanWordAt(1, w);
        Advance(1 + w.Consumed);
        // Raw data may contain bytes that look like braces and would upset the depth count.
        if (w.Index == kwBin && w.Parameter > 0) SkipBinaryBytes(w.Parameter);
        // The result tells whether one of the watched words occurred at any depth in the skipped
        // group.
        if (w.Index != kwNone && (w.Index == watchA || w.Index == watchB)) seen = true;
      } else {
        // Taking two bytes keeps \{ and \} from counting as braces.
        Advance(2);
      }
    } else {
      Advance(1);
    }
    Refill();
  }
  return seen;
}

void TRtfReader::SkipBinaryBytes(int64_t count) {
  // Raw bytes, which may hold braces: stepped over, never past the input.
  while (count > 0 && !AtEnd()) {
    const int64_t step = std::min<int64_t>(count, Ctx.End - Ctx.Pos);
    Advance(static_cast<int32_t>(step));
    count -= step;
    Refill();
  }
}

void TRtfReader::ParseSubDestination() {
  TRtfControlWord w;
  // A group that is no destination is skipped, because callers expect data here and not text.
  if (IsDestinationGroup(w))
    ReadDestination(w);
  else
    SkipGroup();
}

void TRtfReader::ReadDestination(const TRtfControlWord& w) {
  Enter();
  // Kept so that a handler which turns the group down can return to the brace and let SkipGroup
  // take all of it.
  const uint8_t* start = Ctx.Pos;
  const bool ignorable = Peek(2) == '*';
  if (w.Index < 0) {
    SkipGroup();
    Leave();
    return;
  }
  // From here on the position is behind the destination word. Whichever handler runs must consume
  // the group through its closing brace.
  Advance((ignorable ? 4 : 2) + w.Consumed);
  switch (w.Index) {
    case kwFonttbl:
      ReadFontTable();
      break;
    case kwColortbl:
      ReadColorTable();
      break;
    case kwStylesheet:
      ReadStyleSheet();
      break;
    case kwUpr:
      ReadUpr();
      break;
    case kwUd:
      ReadUd();
      break;
    case kwResult:
      // No state is saved here, so formatting set inside the result carries on after it.
      ParseGroupInPlace(false);
      break;
    case kwObject:
      // An object in hidden text or in a field's instructions is skipped whole; otherwise its
      // inner groups are parsed.
      if (!(Flags & (rfHidden | rfFieldInstr))) {
        ParseGroupInPlace(true);
      } else {
        Ctx.Pos = start;
        SkipGroup();
      }
      break;
    default:
      // The first reader that returns true has consumed the group, and the rest are not asked.
      if (ReadSettingsDestination(w, start) || ReadListDestination(w, start) ||
          ReadTableDestination(w, start) || ReadFieldDestination(w, start) ||
          ReadPictureDestination(w, start))
        break;
      switch (RtfStandInDestination(w.Index)) {
        case rsaParseGroup:
          ParseGroupInPlace(true);
          break;
        default:
          Ctx.Pos = start;
          // A destination that nobody reads is dropped, so its contents never show up as text.
          SkipGroup();
          break;
      }
      break;
  }
  Leave();
}

void TRtfReader::ReadUpr() {
  // The 8-bit alternative is skipped; the Unicode one (normally \ud) is read.
  while (!AtEnd() && *Ctx.Pos <= 0x20) Advance(1);
  if (Peek() == '{') SkipGroup();
  while (!AtEnd() && *Ctx.Pos <= 0x20) Advance(1);
  if (Peek() == '{') ParseSubDestination();
  // Whatever else stands in the group is passed over up to the closing brace.
  while (!AtEnd() && *Ctx.Pos != '}') {
    if (*Ctx.Pos == '{')
      SkipGroup();
    else
      Advance(1);
    Refill();
  }
  if (Peek() == '}') Advance(1);
}

void TRtfReader::ReadUd() {
  PushGroupState();
  while (!AtEnd() && *Ctx.Pos != '}') {
    if (*Ctx.Pos == '{') {
      // Inner destinations and control words take effect; loose text between them is dropped.
      ParseSubDestination();
    } else if (*Ctx.Pos == '\\' && RtfIsLetter(Peek(1))) {
      TRtfControlWord w;
      ScanWordAt(1, w);
      Advance(1 + w.Consumed);
      DispatchControlWord(w, Ctx.CharFormat, CurPar()->Format);
    } else {
      Advance(1);
    }
    Refill();
  }
  if (Peek() == '}') Advance(1);
  PopGroupState();
}

// Collects a group's text into wide or narrow. A stop of zero or more ends it after that
// character; -1 means none. The closing brace is left for the caller, as ReadStringDest shows.
void TRtfReader::ReadGroupText(WideString* wide, std::string* narrow, int stop) {
  Flags |= rfAnsiStrings;
  if (wide) wide->clear();
  if (narrow) narrow->clear();
  int32_t depth = 0;
  // The stop character stays in the string, so its last character tells whether the stop was
  // reached.
  auto endsWithStop = [&] {
    if (stop < 0) return false;
    if (wide) return !wide->empty() && wide->back() == stop;
    return !narrow->empty() && static_cast<uint8_t>(narrow->back()) == stop;
  };
  while (!AtEnd()) {
    const int c = *Ctx.Pos;
    if (c < 0x20) {
      Advance(1);
    } else if (c == '\\' && RtfIsLetter(Peek(1))) {
      TRtfControlWord w;
      ScanWordAt(1, w);
      Advance(1 + w.Consumed);
      if (w.Index == kwU) {
        if (!(Flags & rfHidden)) {
          char16_t ch;
          ReadUnicodeChar(w, ch);
          if (wide)
            wide->push_back(ch);
          else
            narrow->push_back(static_cast<char>(ch & 0xFF));
        }
      } else if (w.Index == kwTab && (Flags & rfFieldInstr)) {
        // In field instructions a tab is part of the string. Elsewhere the word is dispatched like
        // the others.
        if (!(Flags & rfHidden)) {
          if (wide)
            wide->push_back(u'\t');
          else
            narrow->push_back('\t');
        }
      } else {
        // Other words still act on the current formatting; the states saved for inner groups undo
        // that again.
        DispatchControlWord(w, Ctx.CharFormat, CurPar()->Format);
      }
    } else if (c == '\\' && Peek(1) == '\'') {
      const int hi = Peek(2), lo = Peek(3);
      if (hi >= 0 && lo >= 0 && HexDigitValues[hi] != 255 && HexDigitValues[lo] != 255) {
        uint8_t b = static_cast<uint8_t>(HexDigitValues[hi] * 16 + HexDigitValues[lo]);
        if (wide)
          ConvertBytes(&b, 1, CurrentCodePage(), *wide);
        else
          narrow->push_back(static_cast<char>(b));
        Advance(4);
      } else {
        Advance(2);
      }
    } else if (c == '\\') {
      const int s = Peek(1);
      if (s == '\\' || s == '{' || s == '}') {
        if (wide)
          wide->push_back(static_cast<char16_t>(s));
        else
          narrow->push_back(static_cast<char>(s));
      }
      Advance(2);
    } else if (c == '{') {
      TRtfControlWord w;
      if (Peek(1) == '\\' && Peek(2) == '*') {
        SkipGroup();
      } else if ((Flags & rfFieldInstr) && IsDestinationGroup(w)) {
        // A field nested in field instructions is read as a field; other destinations there add
        // nothing to the string.
        if (w.Index == kwField)
          ReadDestination(w);
        else
          SkipGroup();
      } else {
        // Plain inner groups are counted here instead of being read by recursion, and their text
        // joins the same string.
        ++depth;
        PushGroupState();
        Advance(1);
      }
    } else if (c == '}') {
      if (depth == 0) break;
      Advance(1);
      PopGroupState();
      --depth;
    } else {
      const uint8_t* p = Ctx.Pos;
      int32_t n = TextRunLength();
      if (stop >= 0) {
        // Only the text up to the stop character belongs to the string.
        const void* s = memchr(p, stop, static_cast<size_t>(n));
        // With stop ';' the run "Arial;rest" is cut to six bytes, "Arial;".
        if (s) n = static_cast<int32_t>(static_cast<const uint8_t*>(s) - p) + 1;
      }
      if (wide)
        ConvertBytes(p, n, CurrentCodePage(), *wide);
      else
        narrow->append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      Advance(n);
      // Leaving here can happen inside inner groups; the states they saved are popped after the
      // loop.
      if (endsWithStop()) break;
    }
    Refill();
  }
  while (depth-- > 0) PopGroupState();
  Flags &= static_cast<uint16_t>(~rfAnsiStrings);
}

void TRtfReader::ReadStringDest(WideString* wide, std::string* narrow) {
  ReadGroupText(wide, narrow, -1);
  if (Peek() == '}') Advance(1);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void TRtfReader::DispatchControlWord(const TRtfControlWord& w, TCharFormat& cf, TParFormat& pf) {
  // cf and pf are the formats to change: those of the text, or those of a style while one is being
  // defined.
  switch (w.Index) {
    case kwNone:
      // \box (a border on all four sides) lies outside the keyword list: known by its letters.
      if (w.Letters == 3 && std::memcmp(w.Lower, "box", 3) == 0) {
        SetBorderSide(&ParBorders.Sides[bsTop], true);
        BoxBorders = true;
      }
      return;
    case kwU: {
      if (Flags & rfHidden) return;
      char16_t c;
      ReadUnicodeChar(w, c);
      if (AppendSpecialForChar(c)) return;
      if (c < 0x20) return;
      if (Charset == 2 && c > 0xF000) c = static_cast<char16_t>(c - 0xF000);
      AppendChar(c);
      return;
    }
    case kwUc:
      UcCount = w.Parameter;
      return;
    case kwAnsicpg:
      CodePage = w.Parameter;
      return;
    case kwMac:
      Flags |= rfMacCharset;
      return;
    case kwWidowctrl:
      WidowControlDefault = 1;
      Doc->WidowControl = 1;
      // The first paragraph exists before this word is read, so the new default has to be set on
      // it separately.
      if (Doc->ParCount() > 0) Doc->Par(0)->Format.Set(TParFormat::WidowControl, 1);
      return;
    case kwF:
      SetFont(w.Parameter, cf);
      return;
    case kwCs:
      SetCharAttrAlways(cf, caCharStyle, w.Parameter);
      return;
    case kwS:
      // In a style definition the number is stored as the file gives it. In text it is looked up
      // among the styles already read.
      if (Flags & rfStyleDef)
        pf.Set(TParFormat::Style, static_cast<int16_t>(w.Parameter));
      else
        pf.Set(TParFormat::Style, Doc->Styles->FindByNumber(w.Parameter));
      return;
    case kwPlain:
      Plain(cf);
      return;
    case kwPard:
      Pard(pf);
      return;
    case kwPar:
      Par(pf);
      return;
    case kwSect:
      Sect(pf);
      return;
    case kwSectd:
      Sectd();
      return;
    case kwPage:
      PageOrColumnBreak(8);
      return;
    case kwColumn:
      PageOrColumnBreak(6);
      return;
    case kwChftn:
      AppendSpecialChar(16);
      return;
    default:
      break;
  }
  // Words that stand for a character become text here. In hidden text they are consumed below
  // without adding any.
  if (!(Flags & rfHidden)) {
    char16_t special = 0;
    switch (w.Index) {
      case kwTab:
        AppendSpecialChar(9);
        return;
      case kwLine:
        AppendSpecialChar(7);
        return;
      case kwBullet:
        special = 0x2022;
        break;
      case kwEmdash:
        special = 0x2014;
        break;
      case kwEndash:
        special = 0x2013;
        break;
      case kwLquote:
        special = 0x2018;
        break;
      case kwRquote:
        special = 0x2019;
        break;
      case kwLdblquote:
        special = 0x201C;
        break;
      case kwRdblquote:
        special = 0x201D;
        break;
      default:
        break;
    }
    if (special) {
      AppendChar(special);
      return;
    }
  } else if (w.Index == kwTab || w.Index == kwLine || w.Index == kwBullet || w.Index == kwEmdash ||
             w.Index == kwEndash || w.Index == kwLquote || w.Index == kwRquote || w.Index == kwLdblquote ||
             w.Index == kwRdblquote) {
    return;
  }
  // The handlers are asked in turn until one knows the word; a word that none knows has no effect.
  if (DispatchCharWord(w, cf) || DispatchParWord(w, pf) || DispatchSectionWord(w)) return;
  if (DispatchSettingsWord(w) || DispatchListWord(w, pf) || DispatchTableWord(w, pf) ||
      DispatchFieldWord(w, cf, pf) || DispatchPictureWord(w))
    return;
}

// ---------------------------------------------------------------------------------------------
// The read

bool TRtfReader::Read() {
  Flags = 0;
  CodePage = 1252;
  Charset = 0;
  UcCount = 1;
  DefaultLanguage = (DocOpenFlags() & kDocOpenTemplate) ? SettingDefaultLanguage() : 1033;
  // Reading continues in the document's last section.
  CurSection = Doc->Sections->Get<TSection>(Doc->Sections->Count - 1);
  SetDefaultCharFormat(Ctx.CharFormat);
  InitFonts();
  if (Ctx.FirstSection) Ctx.FirstSection->Page.EndnotesAtDocEnd = 1;
  // Shading and patterns start from none and automatic colour, before the first word can change
  // them.
  ParShading = CharShading = 0;
  ParPattern = CharPattern = kAutoColor;
  DropCap = TRtfDropCap();
  ClearBorders(ParBorders);
  Stack.reserve(64);
  try {
    // The outermost group saves no state, so the formatting in force at the end of the file stays
    // with the last paragraph.
    ParseGroup(false);
    FinishLists();
    // A lead byte at the very end of the text still has to become a character.
    FlushPendingLead();
    // Tab stops and borders of the last paragraph, which no paragraph end stored.
    CommitParTabsAndBorders(CurPar()->Format);
    // Fields left open by a truncated file are closed once all text is in place.
    CloseOpenFields(Ctx);
    return true;
  } catch (const std::bad_alloc&) {
    throw;  // the load says that memory ran out
  } catch (const EOutOfMemory&) {
    throw;
  } catch (...) {
    // A read error or input nested too deeply: the load fails.
    return false;
  }
}

bool ReadRtf(TDocReadContext& ctx) {
  // The reader lives for one load, so fonts, flags and saved states never carry over to the next
  // file.
  TRtfReader reader(ctx);
  return reader.Read();
}
