// The RTF reader's font, colour and style tables, and the font, colour and style numbers of the
// text that refer to them.
#include <algorithm>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Styles.h"
#include "files/rtf/RtfReader.h"
#include "foundation/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// ReadFontTable passes a charset of this value to the font search as 0, while the entry itself
// keeps the value.
constexpr int32_t kNoCharset = static_cast<int32_t>(0x80000000u);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fonts

void TRtfReader::InitFonts() {
  // The list holds exactly one entry afterwards, so index 0 is valid for DefaultFont and
  // FindFontEntry has an entry to fall back on before a font table is read.
  Fonts.clear();
  TRtfFontEntry builtin;
  builtin.FontRef = DefaultCharFormat.Font;
  if (TRegFont* f = FontOfHandle(DefaultCharFormat.Font)) {
    builtin.Name = f->FaceName;
    builtin.Charset = f->CharSet;
  } else {
    builtin.Charset = 0;
  }
  Fonts.push_back(builtin);
  DefaultFont = 0;
}

// The binary search needs Fonts sorted by Number, which ReadFontTable restores after adding
// entries. Of several entries with the same number the first is found, and an unknown number gives
// the default font. The reference points into Fonts and does not outlive a change of that list.
const TRtfFontEntry& TRtfReader::FindFontEntry(int32_t number) const {
  auto it = std::lower_bound(Fonts.begin(), Fonts.end(), number,
                             [](const TRtfFontEntry& e, int32_t n) { return e.Number < n; });
  if (it != Fonts.end() && it->Number == number) return *it;
  return Fonts[static_cast<size_t>(DefaultFont)];
}

// Charset follows the font here, so a font change made without this method leaves the reader with
// the charset of the font before.
void TRtfReader::SetFont(int32_t number, TCharFormat& cf) {
  const TRtfFontEntry& e = FindFontEntry(number);
  SetCharAttr(cf, caFont, e.FontRef);
  Charset = e.Charset;
}

// New entries go behind those already in the list. Their names are then looked up in one call, and
// only after that is the list sorted, because the results are matched to the entries by position.
void TRtfReader::ReadFontTable() {
  // Each \fcharset of the table may change CodePage so that the font names decode; the text after
  // the table needs the former one back.
  const int32_t savedCodePage = CodePage;
  const size_t before = Fonts.size();
  while (!AtEnd()) {
    const int c = *Ctx.Pos;
    if (c == '}') {
      Advance(1);
      break;
    }
    if (c == 10 || c == 13)
      Advance(1);
    else if (RtfIsIgnorableGroup(Ctx.Pos, Ctx.End))
      SkipGroup();
    else
      ReadFontEntry();
    Refill();
  }
  if (Fonts.size() > before) {
    // The first font of the table is the default font, whatever its number.
    const int32_t first = Fonts[before].Number;
    // The sort moves the entries, so number, name and handle are kept to find the first font again
    // afterwards.
    const WideString firstName = Fonts[before].Name;
    std::vector<std::pair<WideString, int32_t>> names;
    names.reserve(Fonts.size() - before);
    for (size_t i = before; i < Fonts.size(); ++i)
      names.emplace_back(Fonts[i].Name, Fonts[i].Charset == kNoCharset ? 0 : Fonts[i].Charset);
    const std::vector<TRegFont*> found = FindInstalledFonts(names);
    for (size_t i = before; i < Fonts.size(); ++i) Fonts[i].FontRef = FontHandle(found[i - before]);
    const int32_t firstRef = Fonts[before].FontRef;
    // A stable sort keeps entries with equal numbers in the order they were read, and so decides
    // which of them FindFontEntry returns.
    std::stable_sort(Fonts.begin(), Fonts.end(),
                     [](const TRtfFontEntry& a, const TRtfFontEntry& b) { return a.Number < b.Number; });
    for (size_t i = 0; i < Fonts.size(); ++i)
      if (Fonts[i].Number == first && Fonts[i].Name == firstName && Fonts[i].FontRef == firstRef) {
        DefaultFont = static_cast<int32_t>(i);
        break;
      }
    // Text after the table starts in the table's first font, both in the current format and as a
    // code in the paragraph.
    Ctx.CharFormat.Font = firstRef;
    AppendCode(caFont, firstRef);
  }
  CodePage = savedCodePage;
}

// Reads one font, either in a group of its own or bare up to a semicolon. For {\f1\fcharset2
// Symbol;} the brace makes depth 1, the words set Number 1 and Charset 2, and the closing brace
// ends the entry.
void TRtfReader::ReadFontEntry() {
  TRtfFontEntry e;
  int32_t depth = 0;
  bool done = false;
  auto readName = [&](int stop) {
    WideString part;
    ReadGroupText(&part, nullptr, stop);
    e.Name += part;
  };
  while (!done && !AtEnd()) {
    const int c = *Ctx.Pos;
    if (c == '{') {
      if (RtfIsIgnorableGroup(Ctx.Pos, Ctx.End)) {
        SkipGroup();
      } else {
        if (depth >= kRtfMaxNesting) throw Exception("RTF groups nested too deeply");
        Advance(1);
        ++depth;
      }
    } else if (c == '}') {
      // At depth 0 the brace closes the table, which reads it.
      if (depth <= 0) break;
      Advance(1);
      // Only the brace of the entry's own group ends it; one closing a deeper group just lowers
      // depth.
      if (depth == 1) done = true;
      --depth;
    } else if (c == '\\' && RtfIsLetter(Peek(1))) {
      TRtfControlWord w;
      ScanWordAt(1, w);
      if (w.Index == kwU && depth <= 1) {
        readName(';');
        if (depth == 1 && Peek() == '}') Advance(1);
        done = true;
      } else {
        Advance(1 + w.Consumed);
        if (w.Index == kwF) {
          e.Number = w.Parameter;
        } else if (w.Index == kwFcharset) {
          e.Charset = w.Parameter == 77 ? 0 : w.Parameter;
          // Charset 2 leaves CodePage as it was, so the name is decoded in the code page set
          // before.
          if (e.Charset != 2) CodePage = CharsetToCodePage(e.Charset);
        }
      }
    } else if (c == '\\') {
      if (depth <= 1) {
        readName(';');
        if (depth == 1 && Peek() == '}') Advance(1);
        done = true;
      } else {
        Advance(1);
      }
    } else if (c == ';') {
      Advance(1);
      if (depth == 0) done = true;
    } else if (c == 10 || c == 13) {
      Advance(1);
    } else if (depth >= 1) {
      readName(-1);
    } else {
      const uint8_t* p = Ctx.Pos;
      const int32_t n = TextRunLength();
      // A bare run of "Arial;" has n = 6: five bytes become the name and the semicolon ends the
      // entry. The index n - 1 needs a run of at least one byte.
      const bool ends = p[n - 1] == ';';
      const std::string_view bytes(reinterpret_cast<const char*>(p), static_cast<size_t>(ends ? n - 1 : n));
      e.Name += CodePageToWide(bytes, CodePage);
      Advance(n);
      if (ends) done = true;
    }
    Refill();
  }
  while (!e.Name.empty() && (e.Name.back() < 14 || e.Name.back() == u' ' || e.Name.back() == u';')) e.Name.pop_back();
  // An entry left without a name is dropped, and text that uses its number gets what FindFontEntry
  // returns for an unknown one.
  if (!e.Name.empty()) Fonts.push_back(std::move(e));
}

// ---------------------------------------------------------------------------------------------
// Colours

int32_t TRtfReader::ColorFromTable(int32_t n) const {
  return n < 0 || static_cast<size_t>(n) >= Colors.size() ? kAutoColor : Colors[static_cast<size_t>(n)];
}

// Each semicolon stores one colour. An entry without any control word is the automatic colour, so
// a table that starts with a semicolon has it at index 0; \red1\green2\blue3; stores 1 + 512 +
// 196608 = 197121.
void TRtfReader::ReadColorTable() {
  int32_t rgb[3] = {0, 0, 0};
  bool automatic = true;
  while (!AtEnd()) {
    const int c = *Ctx.Pos;
    // Components read since the last semicolon are dropped here, as only a semicolon stores a
    // colour.
    if (c == '}') {
      Advance(1);
      break;
    }
    if (c == '\\' && RtfIsLetter(Peek(1))) {
      TRtfControlWord w;
      ScanWordAt(1, w);
      Advance(1 + w.Consumed);
      if (w.Index == kwRed) rgb[0] = w.Parameter & 0xFF;
      if (w.Index == kwGreen) rgb[1] = w.Parameter & 0xFF;
      if (w.Index == kwBlue) rgb[2] = w.Parameter & 0xFF;
      automatic = false;
    } else if (c == ';') {
      Advance(1);
      Colors.push_back(automatic ? kAutoColor : rgb[0] + 256 * rgb[1] + 65536 * rgb[2]);
      rgb[0] = rgb[1] = rgb[2] = 0;
      automatic = true;
    } else {
      Advance(1);
    }
    Refill();
  }
}

// ---------------------------------------------------------------------------------------------
// Styles

void TRtfReader::ReadStyleSheet() {
  Flags |= rfStyleDef;
  Ctx.Flags &= static_cast<uint8_t>(~rcfNormaliseStyles);
  const int32_t keepBytes = CurPar()->Text.Size, keepLength = CurPar()->Length;
  TStyleList& styles = *Doc->Styles;
  styles.AddNewStyle(StyleManager()->DefaultStyles->StyleAt(0));
  while (!AtEnd()) {
    const int c = *Ctx.Pos;
    if (c == '}') {
      Advance(1);
      break;
    }
    if (c == '{') {
      if (Peek(1) == '\\' && Peek(2) == '*') Advance(2);  // {\*\cs ...} reads like {\cs ...}
      ReadStyleDef();
    } else {
      Advance(1);
    }
    Refill();
  }
  // Base and next styles are file numbers until now. They become list indexes only after the whole
  // table is read, since a style may refer to one defined later.
  for (int32_t i = styles.Count - 1; i >= 0; --i) {
    TStyle* s = styles.StyleAt(i);
    // Number 222 stands for no base style, just as a missing \sbasedon leaves -1.
    if (s->BasedOn == 222)
      s->BasedOn = -1;
    else if (s->BasedOn != -1)
      s->BasedOn = styles.FindByNumber(s->BasedOn);
    // A style that names no next style is followed by itself.
    s->NextStyle = s->NextStyle == -1 ? i : styles.FindByNumber(s->NextStyle);
    s->ParFormat.Set(TParFormat::Style, i);
  }
  ResolveStyles(Ctx, Ctx.DefParFormat, Ctx.DefCharFormat);
  // Codes that the definitions appended to the paragraph do not belong to the text.
  TPar* par = CurPar();
  if (par->Text.Size > keepBytes) {
    par->Text.SetSize(keepBytes);
    par->Length = keepLength;
    par->TextChanged();
  }
  Flags &= static_cast<uint16_t>(~rfStyleDef);
}

// Collects one style group into a new TStyle. The name comes last and ends the loop; the style
// then goes to the character styles, to the document's styles, or is deleted.
void TRtfReader::ReadStyleDef() {
  Advance(1);
  auto* style = new TStyle(Doc->Styles.get());
  style->FileNumber = -1;
  style->BasedOn = -1;
  style->NextStyle = -1;
  StyleDef = style;
  StyleDefIsChar = false;
  bool discard = false, dropped = false, ended = false;
  // ReadStyleName is followed by a step over one byte, the brace that closes the definition,
  // unless the input has ended.
  auto name = [&] {
    ReadStyleName(style, dropped);
    if (!AtEnd()) Advance(1);
    ended = true;
  };
  try {
    while (!ended && !AtEnd()) {
      const int c = *Ctx.Pos;
      if (c == '{' && Peek(1) == '\\' && Peek(2) == '*' && Peek(3) == '\\' && RtfIsLetter(Peek(4))) {
        TRtfControlWord w;
        ScanWordAt(4, w);
        if (w.Index == kwKeycode) {
          Advance(4 + w.Consumed);
          ReadStyleKeyCode(style);
        } else if (w.Index == kwStloverrides) {
          Ctx.Flags |= rcfNormaliseStyles;
          // The formats restart as undefined, but the style number must survive: ReadStyleName
          // tests it and the end of this method takes FileNumber from it.
          const int32_t number = style->ParFormat.Get(TParFormat::Style);
          style->ParFormat = UndefinedParFormat;
          style->ParFormat.Set(TParFormat::Style, number);
          style->CharFormat = UndefinedCharFormat;
          Advance(4 + w.Consumed);
          ParseGroupInPlace(false);
        } else if (w.Index == kwPn) {
          ReadDestination(w);
        } else {
          SkipGroup();
        }
      } else if (c == '{') {
        name();
      } else if (c == '\\' && RtfIsLetter(Peek(1))) {
        TRtfControlWord w;
        ScanWordAt(1, w);
        if (w.Index == kwU) {
          name();
          continue;
        }
        Advance(1 + w.Consumed);
        switch (w.Index) {
          case kwCs:
            style->FileNumber = w.Parameter;
            StyleDefIsChar = true;
            break;
          case kwDs:
            discard = true;
            break;
          case kwSbasedon:
            style->BasedOn = w.Parameter;
            break;
          case kwSnext:
            style->NextStyle = w.Parameter;
            break;
          default:
            // Formatting words go through the same dispatcher as those of the text, but write into
            // the style's own formats.
            DispatchControlWord(w, style->CharFormat, style->ParFormat);
            break;
        }
      } else if (c == '\\') {
        name();
      } else if (c == 10 || c == 13 || c == ' ') {
        Advance(1);
      } else if (c == '}') {
        Advance(1);
        ended = true;
      } else {
        name();
      }
      Refill();
    }
  } catch (...) {
    // No list owns the style yet, so it is freed here, and StyleDef is cleared first so that it
    // does not point at freed memory.
    StyleDef = nullptr;
    delete style;
    throw;
  }
  StyleDef = nullptr;
  const bool isChar = StyleDefIsChar;
  if (dropped) {
    delete style;
  } else if (isChar) {
    Ctx.CharStyles->AddStyle(style);
  } else if (discard) {
    delete style;
  } else {
    // The \s number becomes the file number, which ReadStyleSheet later uses to resolve references
    // to this style.
    style->FileNumber = static_cast<int16_t>(style->ParFormat.Get(TParFormat::Style));
    CommitParTabsAndBorders(style->ParFormat);
    Doc->Styles->AddStyle(style);
  }
}

// Sets dropped when the caller must delete the style instead of adding it: its content went into
// style 0, or it has no number to be referred to by.
void TRtfReader::ReadStyleName(TStyle* style, bool& dropped) {
  WideString name;
  ReadGroupText(&name, nullptr, -1);
  if (!name.empty() && name.back() == u';') name.pop_back();
  if (name.size() > 255) name.resize(255);
  style->Name = name;
  dropped = false;
  if (name == u"Normal") {
    TStyle* normal = Doc->Styles->StyleAt(0);
    normal->AssignFrom(*style);
    normal->FileNumber = style->FileNumber;
    normal->ParFormat.Set(TParFormat::Style, 0);
    normal->BasedOn = -1;
    CommitParTabsAndBorders(normal->ParFormat);
    dropped = true;
  } else if (!StyleDefIsChar && IsParAttrUndefined(style->ParFormat, TParFormat::Style)) {
    dropped = true;  // neither \s nor \cs
  }
}

// The caller has already read past the \keycode word. With \shift\ctrl and the character N,
// modifiers is 1 + 4 = 5 and key 0x4E, giving 0x4E05; \fn3 gives key 0x72. If several keys are
// named, the last one counts.
void TRtfReader::ReadStyleKeyCode(TStyle* style) {
  uint32_t modifiers = 0, key = 0;
  while (!AtEnd()) {
    const int c = *Ctx.Pos;
    if (c == '}') {
      Advance(1);
      break;
    }
    if (c == 10 || c == 13 || c == ' ') {
      Advance(1);
    } else if (c == '\\' && RtfIsLetter(Peek(1))) {
      TRtfControlWord w;
      ScanWordAt(1, w);
      Advance(1 + w.Consumed);
      if (w.Index == kwShift) modifiers |= 1;
      if (w.Index == kwAlt) modifiers |= 2;
      if (w.Index == kwCtrl) modifiers |= 4;
      if (w.Index == kwFn) key = (0x70u + static_cast<uint32_t>(w.Parameter) - 1u) & 0xFF;
    } else if (c == '\\') {
      Advance(2);
    } else if (c == '{') {
      SkipGroup();
    } else {
      key = static_cast<uint32_t>(c);
      Advance(1);
    }
    Refill();
  }
  // The modifier byte first, then the key byte.
  style->Shortcut = modifiers | (key << 8);
}
