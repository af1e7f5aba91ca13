// The RTF writer's character and paragraph formatting and the paragraph writer: formats are
// written as differences against the last written state, a run of formatting that the next run
// takes back goes into a group of its own, characters above 127 pick a character set of their
// font (switching \f) or fall back to \u, and numbered paragraphs carry their list text.
#include <algorithm>
#include <memory>

#include "document/Document.h"
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "files/DocSave.h"
#include "files/rtf/RtfFormatWords.h"
#include "files/rtf/RtfWriter.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

// Stands for automatic space before or after a paragraph. WriteParFormat tests for it and then
// writes a fixed distance plus the auto keyword, never -20 itself.
constexpr int32_t kAutoSpace = -20;
// Character sets are small indexes from 0 to 8. The same index selects a bit of a font's
// CharsetMask and a slot of the cache in CodePageByte.
constexpr int32_t kAnsiCharset = 3;

// The RTF highlight palette (0x00BBGGRR).
constexpr int32_t kHighlightColours[16] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF,
                                           0x00FFFF, 0xFFFFFF, 0x800000, 0x808000, 0x008000, 0x800080,
                                           0x000080, 0x008080, 0x808080, 0xC0C0C0};

// Needs an exact match: a colour one step off a palette entry counts as ordinary shading in
// WriteCharAttr.
bool IsHighlightColour(int32_t colour) {
  return std::find(std::begin(kHighlightColours), std::end(kHighlightColours), colour) != std::end(kHighlightColours);
}

// The byte of a character in the code page of a character-set index, without look-alikes: -1
// when the code page has no such character (or maps it to 0). Answers are kept per code page.
int32_t CodePageByte(char16_t c, int32_t charset) {
  static std::unique_ptr<int16_t[]> cache[9];
  const int32_t codePage = RtfCharsetCodePage(charset);
  if (codePage == 0) return -1;
  // A table is allocated the first time its set is asked for and takes 128 KB (65536 slots of two
  // bytes). -2 marks a character not looked up yet, -1 one without a byte; int16_t leaves room for
  // both beside 0 to 255.
  if (!cache[charset]) {
    cache[charset] = std::make_unique<int16_t[]>(65536);
    std::fill_n(cache[charset].get(), 65536, static_cast<int16_t>(-2));
  }
  int16_t& slot = cache[charset][c];
  if (slot == -2) {
    // Stored before the tests, so a failed lookup is remembered too and not tried again.
    slot = -1;
    const WideStringView one(&c, 1);
    if (CanEncodeInCodePage(one, codePage)) {
      const std::string bytes = WideToCodePage(one, codePage);
      // A result of two bytes, as East Asian code pages give, counts as no byte. The cast to
      // uint8_t keeps the upper half positive: 0xE9 is stored as 233, where a signed char would
      // give -23 and read as a failure.
      if (bytes.size() == 1 && bytes[0] != 0) slot = static_cast<uint8_t>(bytes[0]);
    }
  }
  return slot;
}

// One item of paragraph text: a character (Kind -1) or an inline code.
struct TTextItem {
  int32_t Kind = -1;
  // The meaning depends on Kind: an attribute value for format codes, a handle for fields, shapes
  // and sections, an sc constant for special characters.
  int32_t Value = 0;
  char16_t Char = 0;
  int32_t Next = 0;  // the byte after it
};

// A format code (not a character, which has kind -1).
bool IsFormatItem(const TTextItem& item) { return item.Kind >= 0 && IsFormatCodeKind(item.Kind); }

// Decodes the item at byte offset b without moving b; callers step on with item.Next. At the end
// of the text, or at a truncated item, it returns false and leaves item as it was.
bool ReadItem(const TMemory& t, int32_t b, TTextItem& item) {
  if (b + 2 > t.Size) return false;
  const uint16_t c = GetLE16(t.Data + b);
  // A zero 16-bit unit introduces an inline code: the kind is in the byte at offset 2 and a
  // four-byte value starts at offset 3. U+0000 can therefore not occur as a text character.
  if (c == 0) {
    if (b + kInlineCodeSize > t.Size) return false;
    item.Kind = t.Data[b + 2];
    item.Value = GetLE32s(t.Data + b + 3);
    item.Char = 0;
    item.Next = b + kInlineCodeSize;
  } else {
    item.Kind = -1;
    item.Char = static_cast<char16_t>(c);
    item.Next = b + 2;
  }
  return true;
}

// Whether a run of format codes (setting the attributes in set, from the values in before) is
// taken back by the next run: between them only characters and special characters, and the next
// run sets exactly those attributes, each back to its value before.
bool IsLocalFormatRun(const TMemory& t, int32_t b, uint32_t set, const TCharFormat& before) {
  TTextItem item;
  while (ReadItem(t, b, item) && (item.Kind == -1 || item.Kind == icSpecialChar)) b = item.Next;
  // The end of the text, a field code, a shape or a cell end before the next run means that
  // nothing takes the formatting back here.
  if (!ReadItem(t, b, item) || !IsFormatItem(item)) return false;
  uint32_t set2 = 0;
  TCharFormat after = before;
  while (ReadItem(t, b, item) && IsFormatItem(item)) {
    // One bit per attribute, so format code kinds have to stay below 32.
    set2 |= 1u << item.Kind;
    after.Set(item.Kind, item.Value);
    b = item.Next;
  }
  if (set2 != set) return false;
  for (int a = 0; a < kCharAttrCount; ++a)
    if ((set & (1u << a)) && after.Get(a) != before.Get(a)) return false;
  return true;
}

// WriteParFormatChange uses this count to estimate which is shorter, the difference to the current
// format or a fresh start from the defaults.
int32_t CountDifferences(const TParFormat& a, const TParFormat& b) {
  int32_t n = 0;
  for (int i = 0; i < kParAttrCount; ++i)
    if (a.Get(i) != b.Get(i)) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Character attributes

void TRtfWriter::WriteCharAttr(int32_t attr, int32_t value) {
  switch (attr) {
    case caFont:
      // A font can have an entry per character set, so the number written depends on State.Charset
      // as well as on the font.
      WriteKeywordInt(kwF, FontNumber(value, State.Charset));
      break;
    case caSize:
      WriteKeywordInt(kwFs, value);
      break;
    case caBold:
      WriteKeywordFlag(kwB, value != 0);
      break;
    case caItalic:
      WriteKeywordFlag(kwI, value != 0);
      break;
    case caStrike:
      WriteKeywordFlag(kwStrike, value != 0);
      break;
    case caDoubleStrike:
      WriteKeywordInt(kwStriked, value);
      break;
    case caUnderline: {
      // Kinds that have no RTF word write nothing, and the underline in force at the reader stays.
      const int32_t word = value == 1 ? static_cast<int32_t>(kwUl) : RtfUnderlineWordOfKind(value);
      if (word != kwNone) WriteKeyword(word);
      break;
    }
    case caUnderlineColor:
      WriteKeywordInt(kwUlc, ColourIndex(value));
      break;
    // No keyword is written for the character style; the loops that compare formats skip this
    // attribute as well.
    case caCharStyle:
      break;
    case caSmallCaps:
      WriteKeywordFlag(kwScaps, value != 0);
      break;
    case caCaps:
      WriteKeywordFlag(kwCaps, value != 0);
      break;
    case caShadow:
      WriteKeywordFlag(kwShad, value != 0);
      break;
    case caOutline:
      WriteKeywordFlag(kwOutl, value != 0);
      break;
    case caEmboss:
      WriteKeywordFlag(kwEmbo, value != 0);
      break;
    case caEngrave:
      WriteKeywordFlag(kwImpr, value != 0);
      break;
    case caColor:
      WriteKeywordInt(kwCf, ColourIndex(value));
      break;
    case caBackColor:
      // Pattern and pattern colour are set to zero first, so that the background colour shows as a
      // plain fill.
      WriteKeywordInt(kwChshdng, 0);
      WriteKeywordInt(kwChcfpat, 0);
      if (IsHighlightColour(value)) {
        // A palette colour goes out as a highlight, with the shading background cleared so that
        // the two do not compete.
        WriteKeywordInt(kwChcbpat, 0);
        WriteKeywordInt(kwHighlight, ColourIndex(value));
      } else {
        WriteKeywordInt(kwChcbpat, ColourIndex(value));
      }
      break;
    case caVertPos:
      if (value >= 0 && value <= 2) WriteKeyword(RtfVertPosWords[value]);
      break;
    case caScale:
      WriteKeywordInt(kwCharscalex, value);
      break;
    case caSpacing:
      // \expnd counts quarter points and \expndtw twips. A value of 30 gives 30 * 4 / 20 = 6 and
      // 30; a value of 7 is cut to 1 in the first, while the second keeps it exact.
      WriteKeywordInt(kwExpnd, value * 4 / 20);
      WriteKeywordInt(kwExpndtw, value);
      break;
    case caRaise:
      if (value < 0)
        WriteKeywordInt(kwDn, -2 * value);
      else
        WriteKeywordInt(kwUp, 2 * value);
      break;
    case caKerning:
      WriteKeywordInt(kwKerning, value);
      break;
    case caLanguage:
      WriteKeywordInt(kwLang, value);
      break;
    default:
      break;
  }
}

// Brings the reader from the last written character format to f. Undefined attributes are left as
// they are, and each value written is recorded at once, so a second call with the same f writes
// nothing.
void TRtfWriter::WriteCharFormatChange(const TCharFormat& f) {
  TCharFormat& cur = State.CurrentCharFormat;
  for (int a = 0; a < kCharAttrCount; ++a) {
    const int32_t v = f.Get(a);
    if (v == kUndefined32 || a == caCharStyle || v == cur.Get(a)) continue;
    WriteCharAttr(a, v);
    cur.Set(a, v);
    // Has to follow the Set above, because FollowFontCharset looks up the font in the current
    // format.
    if (a == caFont) FollowFontCharset();
  }
}

bool TRtfWriter::FontHasCharset(int32_t font, int32_t charset) const {
  auto it = Ctx.FontIndex.find(font);
  // The range test stands before the shift, which would be undefined for a negative or too large
  // index.
  return it != Ctx.FontIndex.end() && charset >= 0 && charset < 9 &&
         (Ctx.Fonts[static_cast<size_t>(it->second)].CharsetMask & (1u << charset)) != 0;
}

void TRtfWriter::FollowFontCharset() {
  // \f names the entry of the current character set, or the font's first entry when it has
  // none for that set: the reader then reads bytes in that entry's set.
  auto it = Ctx.FontIndex.find(State.CurrentCharFormat.Font);
  if (it == Ctx.FontIndex.end()) {
    // No entry: the reader takes bytes in the code page of \ansi.
    State.Charset = kAnsiCharset;
    return;
  }
  const TWriteFont& f = Ctx.Fonts[static_cast<size_t>(it->second)];
  // Staying with the current set where the font has it avoids needless \f switches later in
  // WriteDocChar.
  if (State.Charset >= 0 && State.Charset < 9 && (f.CharsetMask & (1u << State.Charset))) return;
  // The lowest set bit wins: with bits 3 and 5 in the mask and current set 2, the set becomes 3.
  // An empty mask leaves the set unchanged.
  for (int i = 0; i < 9; ++i)
    if (f.CharsetMask & (1u << i)) {
      State.Charset = i;
      return;
    }
}

// ---------------------------------------------------------------------------------------------
// Paragraph attributes

void TRtfWriter::WriteBorder(int32_t sideKeyword, const TBorderSide& side) {
  WriteKeyword(sideKeyword);
  const int32_t word = RtfBorderWordOfStyle(side.Style);
  // A style without a word of its own is written as a single line, so the border is not lost.
  WriteKeyword(word != kwNone ? word : static_cast<int32_t>(kwBrdrs));
  // Style 255 means no border, so width, colour and spacing would have nothing to describe.
  if (side.Style == 255) return;
  WriteKeywordInt(kwBrdrw, side.Width);
  if (side.Color != kAutoColor) WriteKeywordInt(kwBrdrcf, ColourIndex(side.Color));
  // The distance to the text is written for the paragraph sides listed here; a call with another
  // side keyword gets none.
  if (sideKeyword == kwBrdrt || sideKeyword == kwBrdrl || sideKeyword == kwBrdrb || sideKeyword == kwBrdrr ||
      sideKeyword == kwBrdrbtw)
    WriteKeywordInt(kwBrsp, side.Spacing);
}

// Writes those attributes that are defined in nf and differ from of, the state the reader is
// assumed to be in. It does not update CurParFormat; that is left to the caller.
void TRtfWriter::WriteParFormat(const TParFormat& nf, const TParFormat& of) {
  auto defined = [&](int i) { return !IsParAttrUndefined(nf, i); };
  auto changed = [&](int i) { return defined(i) && nf.Get(i) != of.Get(i); };
  auto flag = [&](int i, int32_t on, int32_t off) {
    if (changed(i)) WriteKeyword(nf.Get(i) ? on : off);
  };
  if (changed(TParFormat::FirstIndent)) WriteKeywordInt(kwFi, nf.Get(TParFormat::FirstIndent));
  if (changed(TParFormat::LeftIndent)) WriteKeywordInt(kwLi, nf.Get(TParFormat::LeftIndent));
  // \slmult decides how \sl is read, so a change of either one writes both.
  if (changed(TParFormat::LineSpacing) || changed(TParFormat::LineSpacingRule)) {
    WriteKeywordInt(kwSl, nf.Get(TParFormat::LineSpacing));
    WriteKeywordInt(kwSlmult, nf.Get(TParFormat::LineSpacingRule));
  }
  if (changed(TParFormat::RightIndent)) WriteKeywordInt(kwRi, nf.Get(TParFormat::RightIndent));
  if (changed(TParFormat::Alignment)) {
    const int32_t a = nf.Get(TParFormat::Alignment);
    if (a >= 0 && a <= 3) WriteKeyword(RtfAlignmentWords[a]);
  }
  flag(TParFormat::KeepWithNext, kwKeepn, kwKeepnoff);
  flag(TParFormat::KeepTogether, kwKeep, kwKeepoff);
  flag(TParFormat::PageBreakBefore, kwPagebb, kwPagebboff);
  if (changed(TParFormat::WidowControl)) {
    const bool on = nf.Get(TParFormat::WidowControl) != 0;
    // A style definition gets one word. Elsewhere \nowidctlpar goes first and \widctlpar follows
    // when the control is on, so the last word decides.
    if (State.Flags & wfStyleSheet) {
      WriteKeyword(on ? kwWidctlpar : kwNowidctlpar);
    } else {
      WriteKeyword(kwNowidctlpar);
      if (on) WriteKeyword(kwWidctlpar);
    }
  }
  // The attribute says "no hyphenation" while the keyword says "hyphenate", hence the inversion: 1
  // becomes \hyphpar0.
  if (changed(TParFormat::NoHyphenation)) WriteKeywordInt(kwHyphpar, 1 - nf.Get(TParFormat::NoHyphenation));
  auto space = [&](int i, int32_t word, int32_t autoWord) {
    if (!changed(i)) return;
    const int32_t v = nf.Get(i);
    if (v == kAutoSpace) {
      // A reader that does not know the auto keyword falls back on these 280 twips, that is 14
      // points.
      WriteKeywordInt(word, 280);
      WriteKeywordInt(autoWord, 1);
    } else {
      WriteKeywordInt(word, v);
      // Without the explicit 0 the reader would keep its automatic spacing and ignore the distance
      // just written.
      if (of.Get(i) == kAutoSpace) WriteKeywordInt(autoWord, 0);
    }
  };
  space(TParFormat::SpaceBefore, kwSb, kwSbauto);
  space(TParFormat::SpaceAfter, kwSa, kwSaauto);
  if (changed(TParFormat::ContextualSpacing))
    WriteKeywordFlag(kwContextualspace, nf.Get(TParFormat::ContextualSpacing) != 0);
  if (changed(TParFormat::NoLineNumbers)) WriteKeywordFlag(kwNoline, nf.Get(TParFormat::NoLineNumbers) != 0);
  if (changed(TParFormat::Style)) WriteKeywordInt(kwS, nf.Get(TParFormat::Style));
  if (changed(TParFormat::OutlineLevel)) {
    const TStyle* style = defined(TParFormat::Style) && Doc->Styles ? Doc->Styles->StyleAt(nf.Get(TParFormat::Style)) : nullptr;
    // For a heading style the level is left out; for other styles, or when no style is found, it
    // is written.
    if (!style || !style->IsHeading()) WriteKeywordInt(kwOutlinelevel, nf.Get(TParFormat::OutlineLevel));
  }
  if (changed(TParFormat::TabTable)) {
    if (const TTabTable* tabs = TabManager()->Table(nf.Get(TParFormat::TabTable))) {
      for (int32_t i = 0; i < tabs->Count; ++i) {
        int32_t position, alignment, leader;
        UnpackTabStop(tabs->Stop(i), position, alignment, leader);
        if (State.Flags & wfListTable) WriteKeyword(kwJclisttab);
        // A bar tab is complete with \tb and its position; kind, leader and \tx do not apply to
        // it.
        if (alignment == tabBar) {
          WriteKeywordInt(kwTb, position);
          continue;
        }
        // Kind and leader describe the \tx that follows, so they must come before it. Values
        // outside the tables are skipped, which leaves an ordinary tab stop.
        if (alignment >= 0 && alignment <= 6 && RtfTabKindWords[alignment] != kwNone) WriteKeyword(RtfTabKindWords[alignment]);
        if (leader > 0 && leader <= 3) WriteKeyword(RtfTabLeaderWords[leader]);
        WriteKeywordInt(kwTx, position);
      }
    }
  }
  if (changed(TParFormat::List)) {
    const int32_t number = ListNumber(ListOfFormat(nf));
    // There is no word here for leaving a list. WriteParFormatChange covers that case with \pard.
    if (number > 0) WriteKeywordInt(kwLs, number);
  }
  if (changed(TParFormat::ListLevel)) WriteKeywordInt(kwIlvl, nf.Get(TParFormat::ListLevel));
  // Can switch table membership on but not off; turning it off also relies on \pard.
  if (changed(TParFormat::InTable) && Ctx.WriteTables && nf.Get(TParFormat::InTable)) WriteKeyword(kwIntbl);
  if (changed(TParFormat::Collapsed) && nf.Get(TParFormat::Collapsed) > 0 && EditOptions.ColH == 0)
    WriteKeyword(kwCollapsedh);
  if (changed(TParFormat::Borders) && nf.Get(TParFormat::Borders) > 0) {
    const TBorders b = GetBorders(nf.Get(TParFormat::Borders));
    const int sides[5] = {bsTop, bsLeft, bsBottom, bsRight, bsBetween};
    const int32_t words[5] = {kwBrdrt, kwBrdrl, kwBrdrb, kwBrdrr, kwBrdrbtw};
    for (int k = 0; k < 5; ++k)
      if (b.Sides[sides[k]].Style != 255) WriteBorder(words[k], b.Sides[sides[k]]);
  }
  if (changed(TParFormat::Shading) && nf.Get(TParFormat::Shading) >= 0)
    WriteKeywordInt(kwCbpat, ColourIndex(nf.Get(TParFormat::Shading)));
}

// Returns whether the formats differ. cur must be what the reader holds at this point, and the
// caller records nf as the new state.
bool TRtfWriter::WriteParFormatChange(const TParFormat& nf, const TParFormat& cur) {
  if (SameParFormat(nf, cur)) return false;
  // If nf differs from cur in five attributes but from the defaults in two, starting over with
  // \pard is shorter. On a tie the plain difference is used, unless one of the conditions below
  // forces \pard.
  const int32_t a = CountDifferences(nf, cur), b = CountDifferences(nf, DefaultParFormat);
  auto turnedOff = [&](int i) { return cur.Get(i) > 0 && nf.Get(i) <= 0; };
  // Tab stops add up at the reader, so leaving a table that has stops needs \pard to clear them.
  // An empty or missing table has nothing to clear.
  const int32_t curTabs = cur.Get(TParFormat::TabTable);
  const TTabTable* curTable = TabManager()->Table(curTabs);
  const bool pard =
      a > b || (ListOfFormat(cur) && !ListOfFormat(nf)) || turnedOff(TParFormat::KeepWithNext) ||
      turnedOff(TParFormat::KeepTogether) || turnedOff(TParFormat::PageBreakBefore) ||
      turnedOff(TParFormat::ContextualSpacing) ||
      (nf.Get(TParFormat::NoLineNumbers) > 0 && cur.Get(TParFormat::NoLineNumbers) <= 0) ||
      (nf.Get(TParFormat::OutlineLevel) == 9 && cur.Get(TParFormat::OutlineLevel) != 9) ||
      (nf.Get(TParFormat::TabTable) != curTabs && curTable && curTable->Count > 0) || turnedOff(TParFormat::InTable) ||
      (cur.Get(TParFormat::Collapsed) > 0 && EditOptions.ColH == 0) ||
      nf.Get(TParFormat::Borders) != cur.Get(TParFormat::Borders) || nf.Get(TParFormat::Shading) != cur.Get(TParFormat::Shading);
  if (pard) {
    WriteKeyword(kwPard);
    // After \pard the reader is back at the defaults, so the difference is taken from there and no
    // longer from cur.
    WriteParFormat(nf, DefaultParFormat);
  } else {
    WriteParFormat(nf, cur);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Characters

void TRtfWriter::WriteDocChar(char16_t c) {
  if (State.Flags & wfSymbolResult) return;
  if (c < 128) {
    if (c == '\\' || c == '{' || c == '}') {
      const char buf[2] = {'\\', static_cast<char>(c)};
      Ctx.WriteBytes(buf, 2);
      // The backslash itself ends a preceding control word, so no space is owed any more.
      Ctx.NeedDelimiter = 0;
    } else if (c < 32) {
      WriteHexChar(static_cast<uint8_t>(c));
    } else {
      // Without the space a letter would be read as part of the control word before it: \b
      // followed by "a" has to become "\b a".
      if (Ctx.NeedDelimiter) Ctx.WriteByte(' ');
      Ctx.WriteByte(static_cast<uint8_t>(c));
    }
    return;
  }
  // The byte that stands for the character in the character set of the current font entry; a
  // character no set of the font holds is written as \u, never as a look-alike or as a byte the
  // reader would take for another character.
  int32_t byte = -1;
  const int32_t font = State.CurrentCharFormat.Font;
  if (IsSymbolFont(font)) {
    if (c < 256) byte = c;
  } else {
    const int cls = CodePageGroupOfChar(static_cast<WideChar>(c));
    if (cls > 0 && cls < 9) {
      if (cls != State.Charset) {
        // A Latin character that the current set holds as well keeps that set.
        const bool keep = cls == kAnsiCharset && State.Charset != 0 && CodePageByte(c, State.Charset) >= 0;
        if (!keep && FontHasCharset(font, cls)) {
          // The set is changed before FontNumber is asked, because the set selects which entry of
          // the font is named. A Cyrillic letter in a font with a Cyrillic entry thus writes that
          // entry's \f first and then its byte.
          State.Charset = cls;
          WriteKeywordInt(kwF, FontNumber(font, State.Charset));
        }
      }
      byte = CodePageByte(c, State.Charset);
    }
  }
  if (byte > 0) {
    // Compact output holds the raw byte, which needs the same delimiter as a letter; otherwise the
    // byte is written in hex.
    if (Compact()) {
      if (Ctx.NeedDelimiter) Ctx.WriteByte(' ');
      Ctx.WriteByte(static_cast<uint8_t>(byte));
    } else {
      WriteHexChar(static_cast<uint8_t>(byte));
    }
  } else {
    WriteUnicodeChar(c);
  }
}

// Values not listed write nothing, yet WriteParText still counts them as one position.
void TRtfWriter::WriteSpecialChar(int32_t value) {
  switch (value) {
    case scContainerBreak:
      WriteParEnd();
      break;
    case scColumnBreak:
      WriteKeyword(kwColumn);
      break;
    case scLineBreak:
      WriteKeyword(kwLine);
      break;
    case scPageBreak:
      WriteKeyword(kwPage);
      break;
    case scTab:
      WriteKeyword(kwTab);
      break;
    case scNoBreakSpace:
      // This and the two hyphens below are control symbols, a backslash with one character, which
      // need no space behind them as control words do.
      WriteRaw("\\~");
      break;
    case scNoBreakHyphen:
      WriteRaw("\\_");
      break;
    case scOptionalHyphen:
      WriteRaw("\\-");
      break;
    case scNoteMark:
      WriteKeyword(kwChftn);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Formatting states

void TRtfWriter::PushFormatState() {
  State.FormatStack.push_back(TRtfFormatState{State.Charset, CurParFormat, State.CurrentCharFormat});
}

// Call it after the closing braces are written, since the keywords it writes belong to the outer
// group. With an empty stack it does nothing.
void TRtfWriter::PopFormatState() {
  if (State.FormatStack.empty()) return;
  const TRtfFormatState saved = State.FormatStack.back();
  State.FormatStack.pop_back();
  // The closing braces gave the reader the saved state back; the writer's current values are
  // written again where they differ from it.
  const TCharFormat current = State.CurrentCharFormat;
  // The state is set back before the loop because WriteCharAttr picks font entries by
  // State.Charset, which must match what the reader now has.
  State.CurrentCharFormat = saved.CharFormat;
  State.Charset = saved.Charset;
  for (int a = 0; a < kCharAttrCount; ++a) {
    if (a == caCharStyle || current.Get(a) == saved.CharFormat.Get(a)) continue;
    WriteCharAttr(a, current.Get(a));
    State.CurrentCharFormat.Set(a, current.Get(a));
    if (a == caFont) FollowFontCharset();
  }
  // Also brings back the character style, which the loop skipped.
  State.CurrentCharFormat = current;
  const TParFormat currentPar = CurParFormat;
  // CurParFormat needs no update: it already holds the format that this call makes the reader
  // catch up with.
  WriteParFormatChange(currentPar, saved.ParFormat);
}

void TRtfWriter::ResetFormats() {
  WriteKeyword(kwPard);
  WriteKeyword(kwPlain);
  State.CurrentCharFormat = DefaultCharFormat;
  // \plain gives the reader its own default font and size, which need not be those of
  // DefaultCharFormat, so both are written out.
  WriteCharAttr(caFont, DefaultCharFormat.Font);
  FollowFontCharset();
  WriteCharAttr(caSize, DefaultCharFormat.Size);
  CurParFormat = DefaultParFormat;
}

// ---------------------------------------------------------------------------------------------
// Paragraphs

void TRtfWriter::WriteListText(TPar& par) {
  TPar* label = par.Label;
  if (!label) return;
  State.Flags |= wfListText;
  WriteGroupKeyword(kwListtext);
  // The group's formatting ends at its closing brace, so the writer's idea of the state is kept
  // here and put back below. Otherwise the paragraph after it would be compared with the label's
  // formats.
  const TCharFormat savedChar = State.CurrentCharFormat;
  const int32_t savedCharset = State.Charset;
  const TParFormat savedPar = CurParFormat;
  ResetFormats();
  // A picture bullet stands as the level's bullet character in the list text.
  char16_t bullet = 0x2022;
  if (TAutoList* list = ListOfFormat(par.Format)) {
    const TListLevel& level = list->Level(ListLevelOfFormat(*list, par.Format));
    // A number text that starts with a code below 32 has no printable bullet in front, so U+2022
    // stays.
    if (!level.NumberText.empty() && level.NumberText[0] >= 32) bullet = level.NumberText[0];
  }
  LabelBullet = bullet;
  // The label is not a paragraph of the document, hence index -1; the end of -1 means up to its
  // full length.
  WriteParText(*label, -1, 0, -1);
  // While this is set, WriteParText replaces shapes by the bullet, so it must be cleared before
  // normal text is written.
  LabelBullet = 0;
  State.CurrentCharFormat = savedChar;
  State.Charset = savedCharset;
  CurParFormat = savedPar;
  CloseGroup();
  State.Flags &= static_cast<uint8_t>(~wfListText);
}

// Writes the characters from start to end of one paragraph; a negative end means to its end.
// CurParFormat carries the paragraph state over from one call to the next.
void TRtfWriter::WriteParagraph(int32_t index, int32_t start, int32_t end) {
  TPar& par = *Doc->Par(index);
  CurPar = &par;
  CurParIndex = index;
  par.NormalizeCodes();
  TAutoList* list = ListOfFormat(par.Format);
  // Has to happen before WriteListText, which writes the label as it is at that moment.
  if (list && Doc->Flag(dsRenumberLists)) Doc->RenumberLists();
  const bool numbered = list && par.IsNumbered();
  // What stands in front of a paragraph belongs to its beginning, so a part starting further in
  // gets neither row definition nor list text.
  if (start == 0) {
    if (!WriteDropCap(index)) WriteTableRowDef(index);
    if (numbered) WriteListText(par);
  }

  // Works on a copy, so the table flag and the extra tab stop below do not reach the document.
  TParFormat format = par.Format;
  if (!Ctx.WriteTables) format.Set(TParFormat::InTable, 0);
  // A hanging numbered paragraph gets a list tab stop at its left indent for the write, so that
  // readers put the text after the number there.
  const int32_t left = format.Get(TParFormat::LeftIndent), first = format.Get(TParFormat::FirstIndent);
  // With a left indent of 720 and a first line indent of -360, a list tab is added at 720 unless
  // the table already has a stop there.
  if (numbered && first != kUndefined32 && left != kUndefined32 && first < 0 && left > 0) {
    const TTabTable* tabs = TabManager()->Table(format.Get(TParFormat::TabTable));
    if (!tabs || !tabs->Contains(left)) {
      TTabTable withList;
      if (tabs) withList.Assign(*tabs);
      withList.AddTabStop(left, tabList, tlNone);
      withList.Sort();
      // Formats refer to tab tables by number, so the extended table has to be interned before it
      // can be compared and written.
      format.Set(TParFormat::TabTable, TabManager()->Intern(withList));
    }
  }
  if (WriteParFormatChange(format, CurParFormat)) CurParFormat = format;
  CurPar = &par;
  CurParIndex = index;
  WriteParText(par, index, start, end);
  if (!Compact()) WriteRaw("\r\n");
}

// b runs over bytes and pos over positions. Characters, special characters, breaks, cell and row
// ends and shapes take one position; format and field codes take none. start and end are
// positions.
void TRtfWriter::WriteParText(TPar& par, int32_t index, int32_t start, int32_t end) {
  const TMemory& t = par.Text;
  if (end < 0 || end > par.Length) end = par.Length;
  TTextItem item;
  int32_t b = 0, pos = 0;
  // The codes in the text build on the default format, so all of them from the beginning are
  // needed to know the format at start.
  InForce = DefaultCharFormat;
  auto fieldOf = [](int32_t value) { return HandleTo<TField>(static_cast<THandle32>(value)); };

  // The codes before the start: their formats, and the fields still open at the start.
  std::vector<TField*> open;
  while (pos < start && ReadItem(t, b, item)) {
    if (IsFormatItem(item)) {
      InForce.Set(item.Kind, item.Value);
    } else if (item.Kind == icFieldStart) {
      if (TField* f = fieldOf(item.Value)) open.push_back(f);
    } else if (item.Kind == icFieldEnd) {
      TField* f = fieldOf(item.Value);
      auto it = std::find(open.begin(), open.end(), f);
      if (it != open.end()) open.erase(it);
    } else {
      ++pos;
    }
    b = item.Next;
  }
  // A field that began before the range is started again here, so that its end inside the range
  // has a start to match.
  for (TField* f : open) {
    WriteCharFormatChange(InForce);
    WriteFieldCode(icFieldStart, f, index, start);
  }
  // The codes at the start position.
  while (ReadItem(t, b, item) && (IsFormatItem(item) || IsFieldCodeKind(item.Kind))) {
    if (IsFormatItem(item)) {
      // Formats are collected even when the range is empty, while fields at the start are written
      // only if something follows.
      InForce.Set(item.Kind, item.Value);
    } else if (pos < end) {
      if (TField* f = fieldOf(item.Value)) {
        WriteCharFormatChange(InForce);
        WriteFieldCode(static_cast<uint8_t>(item.Kind), f, index, pos);
      }
    }
    b = item.Next;
  }
  WriteCharFormatChange(InForce);

  bool groupOpen = false, afterText = true;
  TCharFormat groupSaved{};
  int32_t groupCharset = 0;
  // Shared by characters and special characters. A pending note is written right behind the
  // character it belongs to, but not while a symbol result is being written.
  auto afterChar = [&] {
    ++pos;
    afterText = true;
    if ((State.Flags & (wfNotePending | wfSymbolResult)) == wfNotePending) WriteNote();
  };
  while (ReadItem(t, b, item)) {
    if (pos >= end) {
      // Field ends right after the end belong to what is written.
      if (item.Kind == icFieldEnd) {
        if (TField* f = fieldOf(item.Value)) WriteFieldCode(icFieldEnd, f, index, pos);
      } else if (!IsFormatItem(item)) {
        break;
      }
      b = item.Next;
      continue;
    }
    if (IsFormatItem(item)) {
      // Kept from before the run, because IsLocalFormatRun compares the values that the next run
      // sets with these.
      const TCharFormat before = InForce;
      uint32_t set = 0;
      // Adjacent codes are gathered into one run, so that for example bold and italic set together
      // can share one group. Afterwards b stands behind the run, where IsLocalFormatRun expects
      // it.
      while (ReadItem(t, b, item) && IsFormatItem(item)) {
        InForce.Set(item.Kind, item.Value);
        set |= 1u << item.Kind;
        b = item.Next;
      }
      if (groupOpen) {
        // The run that takes the local one back: the closing brace does it.
        CloseGroup();
        State.CurrentCharFormat = groupSaved;
        // Characters inside the group may have switched \f, and the brace undoes that too.
        State.Charset = groupCharset;
        groupOpen = false;
      } else if (afterText && IsLocalFormatRun(t, b, set, before)) {
        groupSaved = State.CurrentCharFormat;
        groupCharset = State.Charset;
        OpenGroup();
        groupOpen = true;
      }
      // Comes after the brace was opened or closed, so the keywords land inside a new group. After
      // a closed one there is normally nothing left to write.
      WriteCharFormatChange(InForce);
      afterText = false;
      continue;
    }
    // Moved on before the item is written; the writers below receive pos, not the byte offset.
    b = item.Next;
    switch (item.Kind) {
      case -1:
        WriteDocChar(item.Char);
        afterChar();
        break;
      case icSpecialChar:
        WriteSpecialChar(item.Value);
        afterChar();
        break;
      case icSectionBreak:
        WriteSectionBreak(HandleTo<TSection>(static_cast<THandle32>(item.Value)), index, pos);
        // Breaks, cell and row ends, shapes and fields clear afterText, so a format run directly
        // behind them is written without a group.
        ++pos;
        afterText = false;
        break;
      case icCellEnd:
        WriteCellEnd(index, pos);
        ++pos;
        afterText = false;
        break;
      case icRowEnd:
        WriteRowEnd(index, pos);
        ++pos;
        afterText = false;
        break;
      case icShape:
        if (LabelBullet) {
          WriteDocChar(LabelBullet);
        } else {
          WriteInlineShape(HandleTo<TShape>(static_cast<THandle32>(item.Value)), index, pos);
        }
        ++pos;
        afterText = false;
        break;
      case icFieldStart:
      case icFieldEnd:
        if (TField* f = fieldOf(item.Value)) WriteFieldCode(static_cast<uint8_t>(item.Kind), f, index, pos);
        afterText = false;
        break;
      default:
        break;
    }
  }
  // The range can end before the run that takes the formatting back, and the brace still has to be
  // closed.
  if (groupOpen) {
    CloseGroup();
    State.CurrentCharFormat = groupSaved;
    State.Charset = groupCharset;
  }
}
