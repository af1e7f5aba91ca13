// The field-code tokenizer and the parsers and builders of the field codes.
#include "document/FieldCodes.h"

#include <algorithm>

#include "document/Fonts.h"
#include "document/Styles.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// Straight and curly quotes are interchangeable, so a text opened by one kind may be closed by
// another.
bool IsQuoteChar(char16_t c) { return c == u'"' || c == 0x201C || c == 0x201D; }

// A switch: exactly two characters, the first a backslash.
bool IsSwitch(const WideString& t) { return t.size() == 2 && t[0] == u'\\'; }

bool IsSwitch(const WideString& t, char16_t letter) { return IsSwitch(t) && t[1] == letter; }

// Returns -1 for anything but a digit; callers clamp or test the result.
int DigitOf(char16_t c) { return c >= u'0' && c <= u'9' ? c - u'0' : -1; }

// Appends " \x "text"" (the switch, one space, the escaped text in quotes).
void AppendQuotedSwitch(WideString& code, const char16_t* sw, const WideString& text) {
  code += u' ';
  code += sw;
  code += u" \"";
  code += EscapeFieldArg(text);
  code += u'"';
}

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A font name that the font registry knows as a symbol font (unknown names are not registered).
bool IsRegisteredSymbolFont(const WideString& name) {
  if (name.empty()) return false;
  TStringList& registry = FontRegistry();
  // The first entry with the same name decides.
  for (int i = 0; i < registry.Count(); ++i)
    if (SameTextW(registry[i], name)) return reinterpret_cast<TRegFont*>(registry.GetObject(i))->IsSymbol();
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tokenizing and quoting

TFieldTokens TokenizeFieldCode(WideStringView code) {
  // Drops the field name and returns the arguments and switches in order, with quotes and escapes
  // resolved. HYPERLINK "a b" \l "c" gives the three tokens a b, \l and c. An argument is not
  // marked as such, so each parser must know which switches take one.
  TFieldTokens tokens;
  size_t i = 0, n = code.size();
  while (i < n && code[i] == u' ') ++i;
  while (i < n && code[i] != u' ') ++i;  // the field name
  WideString buffer;
  while (i < n) {
    buffer.clear();
    while (i < n && code[i] == u' ') ++i;
    if (i >= n) break;
    bool quoted = false;
    while (i < n) {
      char16_t c = code[i];
      if (c == u'\\') {
        // A backslash escapes only another backslash or a quote. Before any other character it
        // stays in the token, which is how \l survives as a switch.
        if (i + 1 < n && (code[i + 1] == u'\\' || IsQuoteChar(code[i + 1]))) {
          buffer += code[i + 1];
          i += 2;
        } else {
          buffer += c;
          ++i;
        }
      } else if (IsQuoteChar(c)) {
        // For "" \l "c" the second quote also finds the buffer empty, so the token runs on to the
        // third quote and becomes the text \l with its spaces. This is why the builders leave out
        // empty arguments.
        if (buffer.empty()) {
          // Opening quote; an empty pair keeps the token open up to the next quote.
          quoted = true;
          ++i;
        } else {
          // The quote is left unread only when the buffer holds something, so each round of the
          // outer loop makes progress.
          if (quoted) ++i;  // a closing quote is consumed; otherwise it opens the next token
          break;
        }
      } else if (c == u' ' && !quoted) {
        break;
      } else {
        buffer += c;
        ++i;
      }
    }
    // A quote at the very end of the code yields an empty token, so parsers must test for empty
    // before they look at a first character.
    if (!buffer.empty() || quoted) tokens.push_back(buffer);
  }
  return tokens;
}

// Counterpart of the tokenizer's escape rule: a\b becomes a\\b here and is read back as a\b. All
// three quote characters are escaped, since any of them would end the argument.
WideString EscapeFieldArg(WideStringView text) {
  WideString out;
  out.reserve(text.size() + 4);
  for (char16_t c : text) {
    if (c == u'\\' || IsQuoteChar(c)) out += u'\\';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// HYPERLINK

void ParseHyperlinkField(WideStringView code, WideString& target, WideString& location, WideString* tooltip) {
  // The outputs are cleared first, so a missing part comes back empty. The tooltip pointer may be
  // null; its argument is then still skipped, so that it is not taken for the target.
  target.clear();
  location.clear();
  if (tooltip) tooltip->clear();
  TFieldTokens t = TokenizeFieldCode(code);
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsSwitch(t[i], u'l') || IsSwitch(t[i], u'o')) {
      if (i + 1 >= t.size()) break;
      if (t[i][1] == u'l')
        location = t[i + 1];
      else if (tooltip)
        *tooltip = t[i + 1];
      ++i;
    } else if (target.empty()) {
      target = t[i];
    }
  }
  // A target such as #top without a \l switch is a place in the document: the location becomes top
  // and the target empty.
  if (location.empty() && !target.empty() && target[0] == u'#') {
    location = target.substr(1);
    target.clear();
  }
}

// Writes target, location and tooltip in that order, leaving out empty ones. A target with an @
// but neither // nor mailto: is taken for a mail address and gets the mailto: prefix.
WideString BuildHyperlinkField(const WideString& target0, const WideString& location, const WideString& tooltip) {
  WideString code = u"HYPERLINK ";
  WideString target = target0;
  if (target.find(u'@') != WideString::npos && target.find(u"//") == WideString::npos &&
      target.find(u"mailto:") == WideString::npos)
    target = u"mailto:" + target;
  if (!location.empty()) {
    if (!target.empty()) code += u"\"" + EscapeFieldArg(target) + u"\" ";
    code += u"\\l \"" + EscapeFieldArg(location) + u"\"";
  } else if (!target.empty()) {
    code += u"\"" + EscapeFieldArg(target) + u"\"";
  }
  // An empty target is left out: an empty pair of quotes would swallow the switches after it.
  if (!tooltip.empty()) {
    // Without target and location the code still ends in the space after the field name, and
    // AppendQuotedSwitch adds its own.
    if (code.back() == u' ') code.pop_back();
    AppendQuotedSwitch(code, u"\\o", tooltip);
  }
  return code;
}

void AppendBookmarkToAddress(WideString& address, const WideString& location) {
  if (!location.empty()) address += u"#" + location;
}

// Joins what the parser splits: target page and location top give page#top, and a bare #top comes
// back unchanged.
WideString GetHyperlinkAddress(WideStringView code) {
  WideString target, location;
  ParseHyperlinkField(code, target, location, nullptr);
  AppendBookmarkToAddress(target, location);
  return target;
}

// ---------------------------------------------------------------------------------------------
// TOC, XE, INDEX

void ParseTocField(WideStringView code, TTOC_Options& o) {
  // Starting from fresh options means that a switch missing from the code leaves its default,
  // whatever the caller passed in.
  o = TTOC_Options();
  TFieldTokens t = TokenizeFieldCode(code);
  // Moves the loop index onto the argument, so the loop does not read it again as a switch;
  // returns null when the switch is the last token.
  auto next = [&](size_t& i) -> const WideString* { return i + 1 < t.size() ? &t[++i] : nullptr; };
  for (size_t i = 0; i < t.size(); ++i) {
    const WideString& s = t[i];
    if (IsSwitch(s, u'o')) {
      // Only ranges that start at level 1 are taken, and the last character gives the count: 1-3
      // gives 3, and 1-x falls back to 1. Any other range leaves the default.
      if (const WideString* a = next(i); a && !a->empty() && (*a)[0] == u'1') {
        int d = DigitOf(a->back());
        o.LevelCount = static_cast<uint8_t>(std::clamp(d < 0 ? 1 : d, 1, 9));
      }
    } else if (IsSwitch(s, u't')) {
      if (const WideString* a = next(i)) o.StyleList = *a;
    } else if (IsSwitch(s, u'b')) {
      if (const WideString* a = next(i)) o.Bookmark = *a;
    } else if (IsSwitch(s, u'e')) {
      if (const WideString* a = next(i)) {
        o.Title = *a;
        o.HasTitle = 1;
      }
    } else if (IsSwitch(s, u'p')) {
      // The separator is not stored, but it has to be consumed.
      next(i);
    } else if (IsSwitch(s, u'u')) {
      o.UseOutlineLevels = 1;
    } else if (IsSwitch(s, u'n')) {
      o.ShowPageNumbers = 0;
    } else if (s.size() == 3 && s[0] == u'\\' && s[1] == u'r') {
      // The digit is part of the token and counts from 1: \r3 gives leader 2. Values are clamped
      // to 0 to 3, and a non-digit gives 0.
      o.RightAlignPageNumbers = 1;
      o.TabLeader = static_cast<uint8_t>(std::clamp(DigitOf(s[2]) - 1, 0, 3));
    }
  }
}

// A style list takes precedence: the level count and the outline flag are then not written, so
// parsing the result returns their defaults.
WideString BuildTocField(const TTOC_Options& o) {
  WideString code;
  if (!o.StyleList.empty()) {
    code = u"TOC \\h \\t \"" + EscapeFieldArg(o.StyleList) + u"\"";
  } else {
    code = u"TOC \\h \\o \"1-" + IntToStrW(std::clamp<int>(o.LevelCount, 1, 9)) + u"\"";
    if (o.UseOutlineLevels) code += u" \\u";
  }
  // One of three forms is written: no page numbers, right-aligned with a leader, or numbers after
  // a space. The leader is capped at 8 before 1 is added, because the parser accepts only a single
  // digit after \r.
  if (!o.ShowPageNumbers)
    code += u" \\n";
  else if (o.RightAlignPageNumbers)
    code += u" \\r" + IntToStrW(std::min<int>(o.TabLeader, 8) + 1);
  else
    code += u" \\p \" \"";
  if (!o.Bookmark.empty()) AppendQuotedSwitch(code, u"\\b", o.Bookmark);
  // An empty title is left out even when HasTitle is set, so the flag does not survive a round
  // trip in that case.
  if (o.HasTitle && !o.Title.empty()) AppendQuotedSwitch(code, u"\\e", o.Title);
  return code;
}

// A token that is not a switch is the entry text, and a later one replaces an earlier one.
void ParseXEField(WideStringView code, TXEOptions& o) {
  o = TXEOptions();
  TFieldTokens t = TokenizeFieldCode(code);
  for (size_t i = 0; i < t.size(); ++i) {
    const WideString& s = t[i];
    if (!IsSwitch(s)) {
      o.EntryText = s;
      continue;
    }
    // Set by the switches whose argument is stored; the shared step after the switch statement
    // then takes the next token. A switch at the end of the code leaves its field empty.
    WideString* into = nullptr;
    switch (s[1]) {
      case u't':
        into = &o.SeeText;
        break;
      case u'r':
        into = &o.RangeBookmark;
        break;
      case u'f':
        into = &o.EntryType;
        break;
      case u'b':
        o.Bold = 1;
        break;
      case u'i':
        o.Italic = 1;
        break;
      // The argument is skipped so that it does not replace the entry text.
      case u'y':
        if (i + 1 < t.size()) ++i;
        break;
      default:
        break;
    }
    if (into && i + 1 < t.size()) *into = t[++i];
  }
  o.EntryText = TrimW(o.EntryText);
  o.RangeBookmark = TrimW(o.RangeBookmark);
}

WideString BuildXEField(const TXEOptions& o) {
  WideString code = u"XE \"" + EscapeFieldArg(o.EntryText) + u"\"";
  if (o.EntryText.empty()) code = u"XE";  // an empty quoted pair would swallow the switches
  if (!o.SeeText.empty()) AppendQuotedSwitch(code, u"\\t", o.SeeText);
  if (!o.RangeBookmark.empty()) AppendQuotedSwitch(code, u"\\r", o.RangeBookmark);
  if (o.Bold) code += u" \\b";
  if (o.Italic) code += u" \\i";
  if (!o.EntryType.empty()) AppendQuotedSwitch(code, u"\\f", o.EntryType);
  return code;
}

// The default language applies when \z is missing, unreadable or zero.
void ParseIndexField(WideStringView code, TIndexOptions& o, int32_t defaultLanguage) {
  o = TIndexOptions();
  TFieldTokens t = TokenizeFieldCode(code);
  auto next = [&](size_t& i) -> const WideString* { return i + 1 < t.size() ? &t[++i] : nullptr; };
  for (size_t i = 0; i < t.size(); ++i) {
    const WideString& s = t[i];
    // Longer tokens are let through because \y carries its digit in the same token.
    if (s.size() < 2 || s[0] != u'\\') continue;
    switch (s[1]) {
      case u'c':
        // Text that is not a number counts as 0, and BuildIndexField writes no \c for 0.
        if (const WideString* a = next(i)) o.Columns = std::clamp(StrToIntDefW(*a, 0), 0, 4);
        break;
      case u'e':
        // An empty argument or a single tab means tabbed page numbers; any other separator turns
        // them off.
        if (const WideString* a = next(i)) o.TabbedPageNumbers = (a->empty() || *a == u"\t") ? 1 : 0;
        break;
      case u'f':
        if (const WideString* a = next(i)) o.EntryType = *a;
        break;
      case u'b':
        if (const WideString* a = next(i)) o.Bookmark = *a;
        break;
      case u'h':
        // Only the presence of the switch counts; its argument is consumed and dropped.
        o.Headings = 1;
        next(i);
        break;
      case u'r':
        o.RunIn = 1;
        break;
      case u'y':
        // The digit counts from 1, so \y3 gives leader 2, and both \y0 and \y1 give 0.
        if (s.size() == 3 && DigitOf(s[2]) >= 0) o.Leader = static_cast<uint8_t>(std::max(0, DigitOf(s[2]) - 1));
        break;
      case u'z':
        if (const WideString* a = next(i)) o.Language = StrToIntDefW(*a, 0);
        break;
      default:
        break;
    }
  }
  if (o.Language == 0) o.Language = defaultLanguage;
}

WideString BuildIndexField(const TIndexOptions& o) {
  WideString code = u"INDEX";
  if (o.Columns) code += u" \\c \"" + IntToStrW(o.Columns) + u"\"";
  if (o.RunIn) code += u" \\r";
  if (o.TabbedPageNumbers) code += u" \\e \"\t\"";
  // Leader 1 is not written, so the round trip relies on TIndexOptions starting with that value.
  // Others are written one higher and kept to one digit: 2 becomes \y3.
  if (o.Leader != 1) code += u" \\y" + IntToStrW(std::min<int>(o.Leader, 8) + 1);
  // The letter only fills the argument that ParseIndexField skips.
  if (o.Headings) code += u" \\h \"A\"";
  if (o.Language) code += u" \\z \"" + IntToStrW(o.Language) + u"\"";
  if (!o.EntryType.empty()) AppendQuotedSwitch(code, u"\\f", o.EntryType);
  if (!o.Bookmark.empty()) AppendQuotedSwitch(code, u"\\b", o.Bookmark);
  return code;
}

// ---------------------------------------------------------------------------------------------
// SYMBOL, STYLEREF, PAGEREF, NOTEREF

int32_t ParseSymbolField(WideStringView code, WideString& fontName) {
  // Works on the raw text instead of tokens. Without a space there is no character number, and the
  // result is 63, the question mark.
  fontName.clear();
  size_t space = code.find(u' ');
  if (space == WideStringView::npos) return 63;
  int64_t value = 0;
  // Capping after each digit keeps the 64-bit product far from overflow, however long the number
  // is. Text without a leading digit gives 0.
  for (size_t i = space + 1; i < code.size() && IsDecimalDigit(code[i]); ++i)
    value = std::min<int64_t>(value * 10 + (code[i] - u'0'), INT32_MAX);
  size_t f = code.find(u"\\f ");
  if (f != WideStringView::npos) {
    // The name runs from the first character that is neither space nor quote up to the next quote,
    // or to the end of the code if there is none.
    WideStringView rest = code.substr(f + 3);
    size_t b = 0;
    while (b < rest.size() && (rest[b] == u' ' || rest[b] == u'"')) ++b;
    rest = rest.substr(b);
    fontName = TrimW(rest.substr(0, rest.find(u'"')));
  }
  // Symbol fonts place their characters from 0xF000 up: 61505 (0xF041) becomes 65. With a font
  // that is not registered as a symbol font the number is kept.
  if (value >= 0xF000 && IsRegisteredSymbolFont(fontName)) value -= 0xF000;
  return static_cast<int32_t>(value);
}

// The font name is written without escapes, as ParseSymbolField reads it raw and undoes none.
WideString BuildSymbolField(int32_t character, const WideString& fontName) {
  WideString code = u"SYMBOL " + IntToStrW(character);
  // Without a name "\\f" is left out: the parser would take the switch after it for the name.
  if (!fontName.empty()) code += u" \\f \"" + fontName + u"\"";
  if (character > 127) code += u" \\u";
  return code;
}

// Returns whether \l was given; \n sets numberFlag. The first token that does not begin with a
// backslash is the style name. The index is -1 when there is no style list.
bool ParseStyleRefField(const TStyleList* styles, WideStringView code, int32_t& styleIndex, bool& numberFlag,
                        WideString& styleName) {
  bool last = false;
  numberFlag = false;
  styleName.clear();
  styleIndex = -1;
  bool named = false;
  TFieldTokens t = TokenizeFieldCode(code);
  for (size_t i = 0; i < t.size(); ++i) {
    const WideString& s = t[i];
    if (IsSwitch(s, u'l')) {
      last = true;
    } else if (IsSwitch(s, u'n')) {
      numberFlag = true;
    } else if (IsSwitch(s, u'*')) {
      // The argument of \* is a format name and must not be taken for the style.
      if (i + 1 < t.size()) ++i;
    } else if (!named && (s.empty() || s[0] != u'\\')) {
      styleName = s;
      named = true;
    }
  }
  // Only the part before a comma counts, so Heading 1,h1 is looked up as Heading 1.
  size_t comma = styleName.find(u',');
  if (comma != WideString::npos) styleName.resize(comma);
  if (styles) {
    styleIndex = styles->IndexOfName(styleName);
    // A style that is found supplies its own spelling of the name; otherwise the name from the
    // code stays.
    if (styleIndex >= 0) styleName = styles->StyleAt(styleIndex)->Name;
  }
  return last;
}

// An empty name is left out with its quotes, which would otherwise swallow the switches after it.
WideString BuildStyleRefField(const WideString& styleName, bool lastFlag, bool numberFlag) {
  WideString code = u"STYLEREF";
  if (!styleName.empty()) code += u" \"" + EscapeFieldArg(styleName) + u"\"";
  if (lastFlag) code += u" \\l";
  if (numberFlag) code += u" \\n";
  return code;
}

namespace {

// Shared by PAGEREF and NOTEREF, which differ only in the letter of their second switch. Either
// flag pointer may be null. PAGEREF "Ch1" \h \p, read with the letter p, gives the bookmark Ch1
// and sets both flags.
void ParseReference(WideStringView code, char16_t second, bool* hyperlink, bool* other, WideString& bookmark) {
  if (hyperlink) *hyperlink = false;
  if (other) *other = false;
  bookmark.clear();
  bool named = false;
  for (const WideString& s : TokenizeFieldCode(code)) {
    if (IsSwitch(s, u'h')) {
      if (hyperlink) *hyperlink = true;
    } else if (IsSwitch(s, second)) {
      if (other) *other = true;
    } else if (!named) {
      bookmark = s;
      named = true;
    }
  }
}

// Writes the switches in the form ParseReference reads; a code without a bookmark consists of the
// name and switches alone.
WideString BuildReference(const char16_t* name, const WideString& bookmark, bool hyperlink, char16_t second,
                          bool other) {
  WideString code = name;
  if (!bookmark.empty()) code += u" \"" + EscapeFieldArg(bookmark) + u"\"";
  if (hyperlink) code += u" \\h";
  if (other) {
    code += u" \\";
    code += second;
  }
  return code;
}

}  // namespace

void ParsePageRefField(WideStringView code, bool* hyperlink, bool* position, WideString& bookmark) {
  ParseReference(code, u'p', hyperlink, position, bookmark);
}

WideString BuildPageRefField(const WideString& bookmark, bool hyperlink, bool position) {
  return BuildReference(u"PAGEREF", bookmark, hyperlink, u'p', position);
}

void ParseNoteRefField(WideStringView code, bool* hyperlink, bool* format, WideString& bookmark) {
  ParseReference(code, u'f', hyperlink, format, bookmark);
}

WideString BuildNoteRefField(const WideString& bookmark, bool hyperlink, bool format) {
  return BuildReference(u"NOTEREF", bookmark, hyperlink, u'f', format);
}

// The setting is a whole field code: the tokenizer drops its first word, so the text must begin
// with the field name or its first switch is lost.
TTOC_Options TocOptionsOfSettings() {
  TTOC_Options options;
  ParseTocField(GeneralOptions.TOC, options);
  return options;
}
