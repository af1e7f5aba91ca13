// The Word binary writer's tables: the numbering of fonts and styles, the style sheet, the font
// table, the document properties block, the associated strings and the two property sets.
#include <algorithm>
#include <cstring>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Objects.h"
#include "document/Statistics.h"
#include "document/Styles.h"
#include "files/DocSave.h"
#include "files/rtf/RtfWriter.h"
#include "formats/WordHelpers.h"
#include "formats/WordWriter.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/CompoundFile.h"
#include "platform/sys/CompoundFileWriter.h"

namespace {

constexpr auto Add16 = WordAdd16;
// Overwrites bytes in place, so the string must already reach past the field.
void Put16(std::string& s, size_t at, uint32_t v) { PutLE16(&s[at], static_cast<uint16_t>(v)); }
void Put32(std::string& s, size_t at, uint32_t v) { PutLE32(&s[at], v); }
void AddText(std::string& s, WideStringView text) {
  for (char16_t c : text) Add16(s, c);
}
void PadEven(std::string& s) {
  if (s.size() & 1) s += '\0';
}

// The style-sheet indexes of the built-in styles the file needs.
constexpr int32_t kDefaultParagraphFontIndex = 10, kFootnoteReferenceIndex = 11, kEndnoteReferenceIndex = 12;
// Indexes 0 to 9 belong to the built-in styles of those identifiers and 10 to 12 to the three
// character styles above; other styles are numbered from here.
constexpr int32_t kFirstFreeStyleIndex = 15;

// What a style without a base is reduced against: font, size, indents, alignment and widow
// control are always written (readers differ on the widow control they take for granted).
TCharFormat BaselineCharFormat() {
  TCharFormat f;
  for (int a = 0; a < kCharAttrCount; ++a) f.Set(a, 0);
  // An undefined value differs from a font or size that a style does set, so the comparison in
  // WriteStyleSheet does not drop them.
  f.Font = f.Size = kUndefined32;
  f.UnderlineColor = f.Color = f.BackColor = kAutoColor;
  f.CharStyle = -1;
  f.Scale = 100;
  return f;
}

TParFormat BaselineParFormat() {
  TParFormat f = DefaultParFormat;
  for (int a : {TParFormat::KeepWithNext, TParFormat::KeepTogether, TParFormat::PageBreakBefore, TParFormat::NoHyphenation,
                TParFormat::SpaceBefore, TParFormat::SpaceAfter, TParFormat::ContextualSpacing, TParFormat::NoLineNumbers})
    f.Set(a, 0);
  for (int a : {TParFormat::FirstIndent, TParFormat::LeftIndent, TParFormat::RightIndent, TParFormat::Alignment,
                TParFormat::WidowControl})
    f.Set(a, kUndefined32);
  f.Set(TParFormat::LineSpacing, 240);
  f.Set(TParFormat::LineSpacingRule, 1);
  f.Set(TParFormat::OutlineLevel, 9);
  return f;
}

}  // namespace

// A style number outside the map falls back to index 0, the place of the style with built-in
// identifier 0. The map is empty until AssignStyleIndexes has run, and until then each style gives
// 0.
int32_t TWordDocWriter::StyleSheetIndex(int32_t style) const {
  return style >= 0 && style < static_cast<int32_t>(StyleIndex.size()) ? StyleIndex[style] : 0;
}

// ---- Fonts

void TWordDocWriter::AssignFontIndexes() {
  FontTable.clear();
  FontIndexOf.clear();
  auto add = [&](TRegFont* font) {
    // A null font or one already numbered is passed over, so the sources below may overlap freely
    // without moving an index.
    if (!font || FontIndexOf.count(FontHandle(font))) return;
    FontIndexOf[FontHandle(font)] = static_cast<int32_t>(FontTable.size());
    FontTable.push_back(font);
  };
  add(FindInstalledFont(u"Times New Roman", 0));
  add(FindInstalledFont(u"Symbol", 2));
  // Used: the fonts the collection pass found and those SYMBOL fields name.
  std::vector<int32_t> used;
  for (const TWriteFont& f : Ctx.Fonts) used.push_back(f.Font);
  if (Doc.FieldList)
    for (int32_t i = 0; i < Doc.FieldList->Count; ++i) {
      const TField* field = Doc.FieldList->Get<TField>(i);
      if (field->Kind != fkField || field->Type != 57) continue;
      WideString name;
      // The font is named inside the field's code, not by a character format. Without this step it
      // would be missing from the table.
      ParseSymbolField(field->Code, name);
      if (!name.empty()) used.push_back(FontHandle(FindInstalledFont(name, 2)));
    }
  // In the registry's order.
  TStringList& registry = FontRegistry();
  for (int i = 0; i < registry.Count(); ++i) {
    TRegFont* font = reinterpret_cast<TRegFont*>(registry.GetObject(i));
    if (font && std::find(used.begin(), used.end(), FontHandle(font)) != used.end()) add(font);
  }
  // Picks up used handles that the walk through the registry did not meet; those already numbered
  // are ignored by add.
  for (int32_t handle : used) add(FontOfHandle(handle));
}

// Entries follow FontTable's order, since the position of an entry is the font index used in the
// text.
void TWordDocWriter::WriteFontTable() {
  // The position is read before the bytes are added, because it becomes the table's start in the
  // file header.
  const uint32_t fc = TablePosition();
  std::string t;
  Add16(t, static_cast<uint32_t>(FontTable.size()));
  Add16(t, 0);
  for (TRegFont* font : FontTable) {
    // cbFfnM1 is one byte: a longer face name is cut so that the entry fits.
    const WideString name = font->FaceName.substr(0, 107);
    std::string ffn(40, '\0');
    // The byte holds the entry's length less one: 40 fixed bytes plus the name and its terminator.
    // Arial gives 40 + 12 - 1 = 51, and a name of 107 characters gives 40 + 216 - 1 = 255, the
    // most a byte can hold.
    ffn[0] = static_cast<char>(40 + 2 * (name.size() + 1) - 1);
    ffn[4] = static_cast<char>(font->CharSet);
    AddText(ffn, name);
    Add16(ffn, 0);
    t += ffn;
  }
  SetFcLcb(kFibSttbfFfn, fc, WriteTableBytes(t));
}

// ---- Styles

void TWordDocWriter::AssignStyleIndexes() {
  const int32_t n = Doc.Styles ? Doc.Styles->StyleCount() : 0;
  StyleIndex.assign(n, 0);
  int32_t next = kFirstFreeStyleIndex;
  // Starts at the last of the extra styles, so the sheet has room for them even when the document
  // has no styles.
  MaxStyleIndex = kEndnoteReferenceIndex;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = Doc.Styles->StyleAt(i)->BuiltinId;
    StyleIndex[i] = id >= 0 && id <= 9 ? id : next++;
    MaxStyleIndex = std::max(MaxStyleIndex, StyleIndex[i]);
  }
  ExtraStyles.clear();
  // The two note reference styles are based on this one by its index; 0xFFF means that it has no
  // base itself.
  ExtraStyles.push_back({kDefaultParagraphFontIndex, 65, u"Default Paragraph Font", 0xFFF, UndefinedCharFormat});
  ExtraStyles.push_back({kFootnoteReferenceIndex, 38, u"Footnote Reference", kDefaultParagraphFontIndex, Doc.FootnoteMarkFormat});
  ExtraStyles.push_back({kEndnoteReferenceIndex, 42, u"Endnote Reference", kDefaultParagraphFontIndex, Doc.EndnoteMarkFormat});
}

namespace {

// The fixed part of an STD: identifier, kind and base, block count and next style.
void StdHead(std::string& s, int32_t builtinId, bool character, int32_t baseIndex, int32_t nextIndex) {
  Add16(s, 0);  // cbStd, set at the end
  Add16(s, builtinId >= 0 && builtinId <= 90 ? (static_cast<uint32_t>(builtinId) | 0x4000) : 0x0FFE);
  Add16(s, (character ? 2u : 1u) | static_cast<uint32_t>(baseIndex & 0xFFF) << 4);
  // A character style has one property block and a paragraph style two, paragraph properties
  // before character properties. WriteStyleSheet must add exactly that many blocks in that order.
  Add16(s, (character ? 1u : 2u) | static_cast<uint32_t>(nextIndex & 0xFFF) << 4);
  Add16(s, 0);  // bchUpe
  Add16(s, 0);
}

// The length leaves out the closing zero that follows the text.
void StdName(std::string& s, const WideString& name) {
  Add16(s, static_cast<uint32_t>(name.size()));
  AddText(s, name);
  Add16(s, 0);
}

// The padding goes in front of the size word, so the block starts at an even offset while its size
// stays the true one. A block of five bytes is stored with size 5, and the filler comes from the
// next block or from StdFinish.
void StdBlock(std::string& s, const std::string& bytes) {
  PadEven(s);
  Add16(s, static_cast<uint32_t>(bytes.size()));
  s += bytes;
}

// Both lengths leave out the leading size word. They can be set only when the entry is complete,
// which makes this the last call for an entry after StdHead, StdName and StdBlock.
void StdFinish(std::string& s) {
  PadEven(s);
  Put16(s, 0, static_cast<uint32_t>(s.size() - 2));
  Put16(s, 8, static_cast<uint32_t>(s.size() - 2));
}

}  // namespace

// Writes one entry for each index from 0 up, because readers find a style by counting entries.
// AssignStyleIndexes must have filled StyleIndex and ExtraStyles before, and the fonts must be
// numbered, as the formats are turned into sprms here.
void TWordDocWriter::WriteStyleSheet() {
  // Fills the table stream up to a multiple of 512; at 700 bytes it adds 324, and at an exact
  // multiple nothing.
  if (Table.size() % 512) Table.append(512 - Table.size() % 512, '\0');
  const uint32_t fc = TablePosition();
  const int32_t cstd = std::max(MaxStyleIndex + 1, 15);
  std::string sh;
  // The byte length of the ten words that follow.
  Add16(sh, 20);
  Add16(sh, static_cast<uint32_t>(cstd));
  // The fixed part of an entry as StdHead writes it, twelve bytes less the size word.
  Add16(sh, 10);
  Add16(sh, 1);
  Add16(sh, 105);
  Add16(sh, 15);
  Add16(sh, 3);
  for (int i = 0; i < 4; ++i) Add16(sh, 0);
  const TCharFormat baseChar = BaselineCharFormat();
  const TParFormat basePar = BaselineParFormat();
  std::string block;
  for (int32_t index = 0; index < cstd; ++index) {
    std::string entry;
    const TWordExtraStyle* extra = nullptr;
    for (const TWordExtraStyle& e : ExtraStyles)
      if (e.Index == index) extra = &e;
    int32_t style = -1;
    // The search runs from the end, so when two styles share a built-in identifier, and with it an
    // index, the later one is written.
    if (!extra)
      for (int32_t i = static_cast<int32_t>(StyleIndex.size()) - 1; i >= 0 && style < 0; --i)
        if (StyleIndex[i] == index) style = i;
    if (extra) {
      StdHead(entry, extra->BuiltinId, true, extra->BasedOnIndex, extra->Index);
      StdName(entry, extra->Name);
      CharFormatToSprms(*this, extra->Format, block);
      StdBlock(entry, block);
    } else if (style >= 0) {
      const TStyle* s = Doc.Styles->StyleAt(style);
      // A missing base leaves the two baseline formats in place as the formats to compare with.
      const TStyle* base = Doc.Styles->StyleAt(s->BasedOn);
      TCharFormat cf, cfBase = baseChar;
      TParFormat pf, pfBase = basePar;
      // A style's language is its own to write, as any other attribute.
      s->GetFormats(&cf, &pf, sfKeepLanguage);
      if (base) base->GetFormats(&cfBase, &pfBase, sfKeepLanguage);
      // An entry holds what differs from its base. Both sides are read with the same flag, so the
      // language is compared on equal terms.
      ClearEqualCharAttrs(cf, cfBase);
      ClearEqualParAttrs(pf, pfBase);
      // Set after the comparison, which may have cleared it.
      pf.Set(TParFormat::Style, style);
      // List membership comes from the style's own format rather than from the resolved one,
      // replacing whatever the comparison left.
      CopyParAttr(pf, TParFormat::List, s->ParFormat);
      CopyParAttr(pf, TParFormat::ListLevel, s->ParFormat);
      StdHead(entry, s->BuiltinId, false, base ? StyleSheetIndex(s->BasedOn) : 0xFFF, StyleSheetIndex(s->NextStyle));
      StdName(entry, s->Name);
      ParFormatToSprms(*this, pf, block, 1);
      StdBlock(entry, block);
      CharFormatToSprms(*this, cf, block);
      StdBlock(entry, block);
    } else {
      // An index without a style still needs its place: a zero size word stands for an empty
      // entry. Leaving it out would shift the styles behind it.
      PadEven(sh);
      Add16(sh, 0);
      continue;
    }
    StdFinish(entry);
    sh += entry;
  }
  Table += sh;
  SetFcLcb(kFibStshf, fc, static_cast<uint32_t>(sh.size()));
}

// ---- Document properties

void TWordDocWriter::CountStatistics() {
  const TAutoDocProps& a = Doc.DocProps.Auto;
  Pages = a.Pages;
  Words = a.Words;
  Chars = a.Chars;
  CharsWithSpaces = a.CharsWithSpaces;
  if (Ctx.Options.Flags & sfCopy) return;
  // The text is counted; the pages are those the print layout gave, when it has run (a save
  // lays nothing out), else those the file was read with.
  const TParCounts text = CountDocumentText(Doc);
  Words = text.Words;
  Chars = text.CharsNoSpaces;
  CharsWithSpaces = text.Chars;
  // Without a finished layout or a stored page count, the figure taken from the document
  // properties above stays.
  if (Doc.ViewKind == 0 && Doc.FormattingComplete && Doc.Pages)
    Pages = Doc.Pages->Count;
  else if (Doc.StoredPageCount > 0)
    Pages = Doc.StoredPageCount;
}

// The block has a fixed size and starts zeroed, so a field not set here reads as zero. Note
// options exist per section in the model but once in this block, and the first section supplies
// them.
void TWordDocWriter::WriteDop() {
  std::string dop(500, '\0');
  const TSection* first = Doc.Sections && Doc.Sections->Count > 0 ? Doc.Sections->Get<TSection>(0) : nullptr;
  if (first) {
    const TNoteOptions& fn = first->FootnoteOptions;
    const TNoteOptions& en = first->EndnoteOptions;
    dop[0] = static_cast<char>((first->Page.FacingPages & 1) | (fn.Location & 3) << 5);
    // The restart rule takes the low two bits and the starting number the rest: restart 1 with
    // start 5 gives 1 | 5 << 2 = 21.
    Put16(dop, 0x02, (fn.Restart & 3u) | static_cast<uint32_t>(fn.StartAt) << 2);
    dop[0x06] = static_cast<char>((first->Page.MirrorMargins & 1) << 5);
    Put16(dop, 0x34, (en.Restart & 3u) | static_cast<uint32_t>(en.StartAt) << 2);
    Put16(dop, 0x36, static_cast<uint32_t>(en.Location) & 3);
    Put16(dop, 0x1EC, static_cast<uint32_t>(fn.NumberFormat));
    Put16(dop, 0x1EE, static_cast<uint32_t>(en.NumberFormat));
  }
  const uint32_t hyph = Doc.HyphenationOptions[0];
  dop[0x05] = static_cast<char>(((hyph >> 8) & 1) << 3 | (hyph & 1) << 4);
  Put16(dop, 0x0A, static_cast<uint32_t>(Doc.DefaultTabInterval));
  Put16(dop, 0x0E, Doc.HyphenationOptions[1]);
  Put16(dop, 0x10, Doc.HyphenationOptions[2]);
  // INT32_MIN marks a language that is not set.
  Put16(dop, 0x12, Doc.DefaultLanguage == INT32_MIN ? 0 : static_cast<uint32_t>(Doc.DefaultLanguage));
  const TAutoDocProps& a = Doc.DocProps.Auto;
  Put32(dop, 0x14, DateTimeToDttm(a.Created != 0 ? a.Created : Doc.CreatedAt));
  Put32(dop, 0x18, DateTimeToDttm(Doc.FieldValues.SavedAt));
  Put32(dop, 0x1C, DateTimeToDttm(Doc.FieldValues.PrintedAt != 0 ? Doc.FieldValues.PrintedAt : a.Printed));
  Put32(dop, 0x26, static_cast<uint32_t>(Words));
  Put32(dop, 0x2A, static_cast<uint32_t>(Chars));
  Put16(dop, 0x2E, static_cast<uint32_t>(Pages));
  static const uint32_t kZoomKinds[3] = {0, 2, 3};
  const uint32_t kind = Doc.FitMode < 3 ? kZoomKinds[Doc.FitMode] : 1;
  // The zoom sits in bits 3 to 11 and the kind from bit 12. A zoom of 100 with FitMode 1, kind 2,
  // gives 0x320 | 0x2000 = 0x2320.
  Put16(dop, 0x52, (static_cast<uint32_t>(Doc.Zoom) & 0x1FF) << 3 | kind << 12);
  Put16(dop, 0x19A, 0x12);
  Put32(dop, 0x1AA, static_cast<uint32_t>(CharsWithSpaces));
  const uint32_t fc = TablePosition();
  SetFcLcb(kFibDop, fc, WriteTableBytes(dop));
}

namespace {

// The name from the field values goes first, then the one in the stored properties, then the
// author.
WideString LastAuthor(const TDoc& doc) {
  if (!doc.FieldValues.LastSavedBy.empty()) return doc.FieldValues.LastSavedBy;
  if (!doc.DocProps.Auto.Last.empty()) return doc.DocProps.Auto.Last;
  return doc.DocProps.Author;
}

}  // namespace

// A length word and the text without a terminator. An empty text still takes its length word,
// which keeps later strings in their places.
void AppendAssocString(std::string& out, const WideString& text) {
  const WideString cut = text.substr(0, 256);
  Add16(out, static_cast<uint32_t>(cut.size()));
  AddText(out, cut);
}

// Runs after the text pass and CountStatistics, since it uses the paragraph, page, word and
// character counts. The strings go to the table stream, while the two property sets are handed
// back to the caller as named streams.
void TWordDocWriter::WriteDocProperties(std::vector<std::pair<WideString, std::string>>& propertySets) {
  const TDocProps& p = Doc.DocProps;
  const WideString lastAuthor = LastAuthor(Doc);
  std::string assoc;
  Add16(assoc, 0xFFFF);
  Add16(assoc, 18);
  Add16(assoc, 0);
  // The meaning of a string is its position among the eighteen. The null pointers, including those
  // the initialiser leaves at the end, are written as empty strings to keep that order.
  const WideString* strings[18] = {nullptr, nullptr, &p.Title, &p.Subject, &p.Keywords, &p.Comments, &p.Author, &lastAuthor};
  for (const WideString* s : strings) AppendAssocString(assoc, s ? *s : WideString());
  const uint32_t fc = TablePosition();
  SetFcLcb(kFibSttbfAssoc, fc, WriteTableBytes(assoc));

  // The application's name, as the RTF writer gives it, without its closing semicolon.
  std::string application = RtfGeneratorName;
  if (!application.empty() && application.back() == ';') application.pop_back();
  // The texts in code page 1252 when they all fit it, as Word writes them, else as UTF-16 (code
  // page 1200); a code page above 32767 would read as a negative number.
  const WideString* texts[] = {&p.Title, &p.Subject, &p.Author, &p.Keywords, &p.Comments,
                               &lastAuthor, &p.Category, &p.Manager, &p.Company};
  // One character outside the code page switches the texts of both sets to UTF-16, because the
  // code page is declared once for a set.
  bool unicode = false;
  for (const WideString* t : texts)
    for (char16_t c : *t) unicode = unicode || !FitsWordCodePage(c);
  auto bytesOf = [&](const WideString& w) {
    std::string out;
    for (char16_t c : w) {
      if (unicode) {
        // UTF-16 goes low byte first.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
      } else {
        out += static_cast<char>(WordCodePageByte(c));
      }
    }
    return out;
  };
  auto text = [&](uint32_t id, const WideString& s) { return TPropertyToWrite{id, 30, 0, bytesOf(s)}; };
  auto i4 = [](uint32_t id, int32_t v) { return TPropertyToWrite{id, 3, v, {}}; };
  // Put first in both sets, as it tells how the strings after it are to be read.
  const TPropertyToWrite codePage{1, 2, unicode ? 1200 : 1252, {}};
  std::vector<TPropertyToWrite> summary = {codePage,
                                           text(2, p.Title),
                                           text(3, p.Subject),
                                           text(4, p.Author),
                                           text(5, p.Keywords),
                                           text(6, p.Comments),
                                           text(18, Utf8ToWide(application)),
                                           text(8, lastAuthor)};
  // A copy carries no version number.
  if (!(Ctx.Options.Flags & sfCopy)) summary.push_back(text(9, IntToStrW(p.Auto.Version)));
  // A page count nobody knows is left out rather than given as none.
  if (Pages > 0) summary.push_back(i4(14, Pages));
  summary.push_back(i4(15, Words));
  summary.push_back(i4(16, Chars));
  std::vector<TPropertyToWrite> docSummary = {codePage, text(2, p.Category), i4(6, BodyParagraphs), text(14, p.Manager),
                                              text(15, p.Company)};
  propertySets.emplace_back(u"\x05SummaryInformation", BuildPropertySetStream(kSummaryInformationId, summary));
  // The literal is split because D is a hexadecimal digit: in one piece, the escape would take it
  // in and give character 0x5D. The name above needs no split, as S is not such a digit.
  propertySets.emplace_back(u"\x05" "DocumentSummaryInformation", BuildPropertySetStream(kDocSummaryInformationId, docSummary));
}
