// The .docx writer's numbering and styles: style ids (and the note-reference styles the write
// adds), word/numbering.xml from the lists in use, word/styles.xml with the document defaults and
// each style's own formats, and the complete effective formats the body is written against.
#include <algorithm>
#include <unordered_set>

#include "document/Document.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/Styles.h"
#include "files/DocSave.h"
#include "formats/Docx.h"
#include "formats/DocxWriter.h"
#include "formats/XML.h"
#include "platform/rtl/Strings.h"

namespace {

// StyleId returns a reference, so it needs a lasting string to refer to when the index is out of
// range.
const std::string kNoId;

// The number-style names of list levels; the codes not listed have none.
const char* NumberStyleName(int32_t style) {
  // A null result makes WriteNumbering leave out the number format of the level.
  switch (style) {
    case 0:
      return "decimal";
    case 1:
      return "upperRoman";
    case 2:
      return "lowerRoman";
    case 3:
      return "upperLetter";
    case 4:
      return "lowerLetter";
    case 5:
      return "ordinal";
    case 6:
      return "cardinalText";
    case 7:
      return "ordinalText";
    case 22:
      return "decimalZero";
    case 23:
      return "bullet";
    case 255:
      return "none";
    default:
      return nullptr;
  }
}

// The name a style is written with: a built-in style's fixed name (lower-cased in ASCII where
// the format's readers expect it: those names are fixed, whatever the user's locale), else its own.
WideString WrittenStyleName(const TStyle& style, bool lowerCase = true) {
  // A style whose built-in id is out of range, or has no entry in the table, is written under its
  // own name.
  const int32_t id = style.BuiltinId;
  if (id < 0 || id >= kBuiltinStyleCount || !BuiltinStyleNames[id]) return style.Name;
  WideString name = BuiltinStyleNames[id];
  // Ids 0 and 28, and those from 47 upwards, keep their capitals. AssignStyleIds asks for the name
  // without lower-casing, so the ids keep theirs too.
  if (lowerCase && ((id >= 1 && id <= 27) || (id >= 29 && id <= 46)))
    for (char16_t& c : name)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return name;
}

// Must name the same attributes as the table of toggles in WriteRunProps: WriteStyles uses it to
// decide which ones a derived style should not repeat.
bool IsToggle(int a) {
  switch (a) {
    case caBold:
    case caItalic:
    case caStrike:
    case caDoubleStrike:
    case caSmallCaps:
    case caCaps:
    case caShadow:
    case caOutline:
    case caEmboss:
    case caEngrave:
      return true;
    default:
      return false;
  }
}

// Tells three states apart: undefined means the list is inherited, 0 means explicitly no list, and
// only another value counts as having one.
bool HasList(const TParFormat& f) {
  return !IsParAttrUndefined(f, TParFormat::List) && f.Get(TParFormat::List) != 0;
}

}  // namespace

// The document's styles and the writer's added ones share a single index range, the document's
// first. It works without a style collection as well.
int32_t TDocxWriter::StyleCount() const {
  return (Doc.Styles ? Doc.Styles->StyleCount() : 0) + static_cast<int32_t>(AddedStyles.size());
}

// With 20 styles in the document, index 21 is the second added style. Any index outside the joint
// range gives null, so callers that have not checked it must test the result.
const TStyle* TDocxWriter::StyleAt(int32_t index) const {
  const int32_t own = Doc.Styles ? Doc.Styles->StyleCount() : 0;
  if (index >= 0 && index < own) return Doc.Styles->StyleAt(index);
  index -= own;
  return index >= 0 && index < static_cast<int32_t>(AddedStyles.size()) ? AddedStyles[static_cast<size_t>(index)].get()
                                                                         : nullptr;
}

// Gives an empty string until AssignStyleIds has run, so that must come before any part that
// refers to styles.
const std::string& TDocxWriter::StyleId(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(StyleIds.size()) ? StyleIds[static_cast<size_t>(index)] : kNoId;
}

// Gives 0 for a null list and for one without a number in Ctx.ListNumbers; in a paragraph's numId
// that reads as "no list".
int32_t TDocxWriter::ListNumber(const TAutoList* list) const {
  if (!list) return 0;
  auto it = Ctx.ListNumbers.find(list);
  return it == Ctx.ListNumbers.end() ? 0 : it->second;
}

// Prepares what the other parts look up: the added styles, StyleIds, and the link from list levels
// to styles. It must run before WriteNumbering and WriteStyles. It starts by clearing its tables,
// so it can run again for another write.
void TDocxWriter::AssignStyleIds() {
  LevelStyles.clear();
  // The note-reference character styles live in the writer only: the document is not changed.
  AddedStyles.clear();
  const uint8_t has[2] = {Ctx.HasFootnotes, Ctx.HasEndnotes};
  const int32_t builtin[2] = {38, 42};
  const TCharFormat* marks[2] = {&Doc.FootnoteMarkFormat, &Doc.EndnoteMarkFormat};
  for (int k = 0; k < 2; k++) {
    // -1 stands for "no such notes in this document".
    NoteRefStyles[k] = -1;
    if (!has[k]) continue;
    // The style has no owner, so WriteStyles takes its formats as they are and does not resolve
    // them through a collection.
    auto style = std::make_unique<TStyle>(nullptr);
    style->BuiltinId = builtin[k];
    style->Name = style->DisplayName = BuiltinStyleNames[builtin[k]];
    style->CharFormat = *marks[k];
    // The count before the style is added is the index it is about to get: with 15 styles in the
    // document the first added one is 15, the second 16. Hence this line has to stay ahead of
    // push_back. Naming itself as the next style keeps w:next from being written.
    NoteRefStyles[k] = StyleCount();
    style->NextStyle = NoteRefStyles[k];
    AddedStyles.push_back(std::move(style));
  }

  const int32_t count = StyleCount();
  StyleIds.assign(static_cast<size_t>(count), std::string());
  std::unordered_set<std::string> given;
  int32_t counter = 0;
  // Goes from the last style to the first, so the added note styles choose their ids before the
  // document's own. Of two styles whose names reduce to the same id, the one with the higher index
  // gets it: with "List 1" at 3 and "List-1" at 5, style 5 becomes List1 and style 3 gets a
  // made-up id such as Style0.
  for (int32_t i = count - 1; i >= 0; i--) {
    const TStyle& style = *StyleAt(i);
    std::string id;
    // Only ASCII letters and digits are kept, so a name written wholly in another script leaves
    // nothing and also gets a made-up id.
    for (char16_t c : WrittenStyleName(style, false))
      if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) id += static_cast<char>(c);
    if (id.empty() || given.count(id)) {
      // A made-up id skips the ids already given, so a style named like one never shares it.
      do id = "Style" + std::to_string(counter++);
      while (given.count(id));
    }
    given.insert(id);
    StyleIds[static_cast<size_t>(i)] = id;
    // Keyed by the address of the level, so the lists must not be rebuilt before WriteNumbering
    // looks it up. If several styles use one level, the one with the lowest index wins, because
    // the loop reaches it last.
    if (HasList(style.ParFormat) && !IsParAttrUndefined(style.ParFormat, TParFormat::ListLevel))
      if (TAutoList* list = ListOfFormat(style.ParFormat))
        LevelStyles[&list->Level(style.ParFormat.Get(TParFormat::ListLevel))] = i;
  }
}

// With no lists in use, neither the part nor its relationship is created. The schema wants the
// picture bullets first, then all abstract definitions, then all the numbers that refer to them,
// hence three separate passes.
void TDocxWriter::WriteNumbering() {
  if (Ctx.Lists.empty()) return;
  AddOverride("/word/numbering.xml", OoxmlContentType("numbering"));
  AddRelationship(DocumentRoot, OoxmlRelationshipType("numbering"), "numbering.xml", false);
  TXML& root = AddPart("word/numbering.xml", "w:numbering");
  AddNamespaces(root, 2);
  NumberingRoot = &root;
  // WriteMediaPart attaches its relationships to OwnerPart, so bullet pictures have to find the
  // numbering part here. It is set back to null at the end, and nothing in this method may write
  // pictures after that.
  OwnerPart = &root;
  // Picture bullets first, numbered in the order of their levels. The lists go in the document's
  // order, the order a reader makes them in again.
  std::unordered_map<const TListLevel*, int32_t> bullets;
  for (const TAutoList* written : Ctx.Lists)
    for (int32_t l = 0; l < written->UsedLevelCount(); l++) {
      const TListLevel& level = written->Levels[l];
      if (!level.Picture || !level.Picture->Picture) continue;
      // The size is read before the insertion, so ids run 0, 1, 2 without gaps. A level whose
      // shape has no picture is skipped above, since WriteVmlPicture would throw for it.
      const int32_t id = static_cast<int32_t>(bullets.size());
      bullets[&level] = id;
      TXML& bullet = root.AddWChild("numPicBullet");
      bullet.AddWAttrInt("numPicBulletId", id);
      WriteVmlPicture(*level.Picture, bullet);
    }

  for (const TAutoList* written : Ctx.Lists) {
    const TAutoList& list = *written;
    // The same number serves as abstractNumId here and as numId in the last pass, so each list has
    // exactly one definition.
    const int32_t number = ListNumber(&list);
    TXML& abstractNum = root.AddWChild("abstractNum");
    abstractNum.AddWAttrInt("abstractNumId", number);
    abstractNum.AddWChild("multiLevelType").AddWVal(list.SingleLevel ? "singleLevel" : "multilevel");
    for (int32_t l = 0; l < list.UsedLevelCount(); l++) {
      const TListLevel& level = list.Levels[l];
      TXML& lvl = abstractNum.AddWChild("lvl");
      lvl.AddWAttrInt("ilvl", l);
      SetIntVal(lvl.AddWChild("start"), level.Start);
      if (const char* name = NumberStyleName(level.NumberStyle)) lvl.AddWChild("numFmt").AddWVal(name);
      if (auto bullet = bullets.find(&level); bullet != bullets.end()) SetIntVal(lvl.AddWChild("lvlPicBulletId"), bullet->second);
      WriteRunProps(level.CharFormat, lvl);
      WriteParProps(level.ParFormat, lvl);
      static const char* const kJc[3] = {"left", "center", "right"};
      lvl.AddWChild("lvlJc").AddWVal(kJc[level.Alignment < 3 ? level.Alignment : 0]);
      WideString text;
      // Characters 0 to 8 in the stored text are placeholders for the numbers of levels 1 to 9.
      // The sequence 0, full stop, 1, full stop becomes "%1.%2.".
      for (char16_t c : level.NumberText) {
        if (c <= 8) {
          text += u'%';
          text += static_cast<char16_t>(u'1' + c);
        } else {
          text += c;
        }
      }
      lvl.AddWChild("lvlText").AddWValW(text);
      static const char* const kSuffix[3] = {"tab", "space", "nothing"};
      lvl.AddWChild("suff").AddWVal(kSuffix[level.Follow < 3 ? level.Follow : 0]);
      // A value of 0 keeps the count running across higher levels. Without the element a reader
      // restarts the level after any higher one, so the ordinary case needs nothing.
      if (level.NoRestart) lvl.AddWChild("lvlRestart").AddWVal("0");
      if (level.Legal) lvl.AddWChild("isLgl");
      // Links the level back to the paragraph style that uses it, completing the numPr reference
      // the style itself carries.
      auto linked = LevelStyles.find(&level);
      if (linked != LevelStyles.end()) lvl.AddWChild("pStyle").AddWVal(StyleId(linked->second));
    }
  }
  for (const TAutoList* written : Ctx.Lists) {
    const int32_t number = ListNumber(written);
    TXML& num = root.AddWChild("num");
    num.AddWAttrInt("numId", number);
    SetIntVal(num.AddWChild("abstractNumId"), number);
  }
  OwnerPart = nullptr;
}

void TDocxWriter::WriteStyles() {
  // While this flag is set, WriteParProps leaves out pStyle and WriteTabs clears the stops of the
  // base styles. It has to be cleared at the end, before other content is written.
  DocxWriteFlags |= dwfStyles;
  AddOverride("/word/styles.xml", OoxmlContentType("styles"));
  AddRelationship(DocumentRoot, OoxmlRelationshipType("styles"), "styles.xml", false);
  TXML& root = AddPart("word/styles.xml", "w:styles");
  AddNamespaces(root, 3);

  // The document defaults: the default font at 10 points in the language the text begins with,
  // single line spacing, no widow control.
  TCharFormat defChar = UndefinedCharFormat;
  defChar.Font = DefaultCharFormat.Font;
  defChar.Size = 20;
  // An empty document leaves the language undefined, and no default language is then written in
  // the run defaults.
  if (Doc.ParCount() > 0) {
    TCharFormat first;
    CharFormatAtParOffset(*Doc.Par(0), 0, first);
    defChar.Language = first.Language;
  }
  TParFormat defPar = UndefinedParFormat;
  CopyParAttr(defPar, TParFormat::LineSpacing, DefaultParFormat);
  CopyParAttr(defPar, TParFormat::LineSpacingRule, DefaultParFormat);
  defPar.Set(TParFormat::WidowControl, 0);
  TXML& defaults = root.AddWChild("docDefaults");
  WriteRunProps(defChar, defaults.AddWChild("rPrDefault"));
  WriteParProps(defPar, defaults.AddWChild("pPrDefault"));
  if (Doc.DefaultLanguage != 0 && Doc.DefaultLanguage != INT32_MIN)
    AddMarker(defaults, "zex:defLang", IntToStrW(Doc.DefaultLanguage));

  // Complete effective formats: what the styles part and the defaults give each style.
  TCharFormat baseChar = DefaultCharFormat;
  // Lays the written defaults over the program's own, so that the base equals what a reader
  // assumes for an attribute no style defines.
  for (int a = 0; a < kCharAttrCount; a++)
    if (defChar.Get(a) != kUndefined32) baseChar.Set(a, defChar.Get(a));
  TParFormat basePar = DefaultParFormat;
  // Has to agree with the widow control written in the defaults above, or text compared with these
  // formats would be judged by the wrong value.
  basePar.Set(TParFormat::WidowControl, 0);
  const int32_t count = StyleCount();
  EffectiveChar.assign(static_cast<size_t>(count), UndefinedCharFormat);
  EffectivePar.assign(static_cast<size_t>(count), UndefinedParFormat);
  // Fills the entries for every style before any style is written, because a style may be based on
  // one with a higher index, whose entry is needed below.
  for (int32_t i = count - 1; i >= 0; i--) {
    const TStyle& style = *StyleAt(i);
    TCharFormat cf = UndefinedCharFormat;
    TParFormat pf = UndefinedParFormat;
    if (style.Owner) {
      style.GetFormats(&cf, &pf, sfUndefinedBase);
    } else {
      cf = style.CharFormat;
      pf = style.ParFormat;
    }
    // After these two calls the gaps left by the style and its bases are filled from the defaults,
    // so later comparisons have a value to compare with.
    FillUndefinedCharAttrs(cf, baseChar);
    FillUndefinedParAttrs(pf, basePar);
    EffectiveChar[static_cast<size_t>(i)] = cf;
    EffectivePar[static_cast<size_t>(i)] = pf;
  }

  const int32_t own = Doc.Styles ? Doc.Styles->StyleCount() : 0;
  for (int32_t i = 0; i < count; i++) {
    const TStyle& style = *StyleAt(i);
    TXML& s = root.AddWChild("style");
    // The writer's added styles follow the document's own and are character styles; the document's
    // are all written as paragraph styles.
    s.AddWAttr("type", i >= own ? "character" : "paragraph");
    // Style 0 is the default, which is why WriteParProps writes no reference to it.
    if (i == 0) s.AddWAttr("default", "1");
    s.AddWAttr("styleId", StyleId(i));
    s.AddWChild("name").AddWValW(WrittenStyleName(style));
    // Copies, since attributes are removed from them below and the document's style must stay as
    // it is.
    TCharFormat cf = style.CharFormat;
    TParFormat pf = style.ParFormat;
    // A base that is out of range or is the style itself counts as none, so no style is written as
    // based on itself.
    const bool based = style.BasedOn >= 0 && style.BasedOn < count && style.BasedOn != i;
    if (based) {
      s.AddWChild("basedOn").AddWVal(StyleId(style.BasedOn));
      // A toggle the base already has on would switch it off again in a reader.
      const TCharFormat& baseEff = EffectiveChar[static_cast<size_t>(style.BasedOn)];
      // Readers combine toggles through the style chain, so bold on top of bold comes out as
      // plain. If the base is effectively bold and this style sets bold too, the attribute is
      // dropped and bold is inherited. An explicit "off" stays.
      for (int a = 0; a < kCharAttrCount; a++)
        if (IsToggle(a) && cf.Get(a) != kUndefined32 && cf.Get(a) != 0 && baseEff.Get(a) != kUndefined32 &&
            baseEff.Get(a) != 0)
          cf.Set(a, kUndefined32);
    }
    // "No list" is written only where it takes the base style's list away.
    if (!IsParAttrUndefined(pf, TParFormat::List) && pf.Get(TParFormat::List) == 0 &&
        !(based && HasList(EffectivePar[static_cast<size_t>(style.BasedOn)])))
      ClearParAttr(pf, TParFormat::List);
    // Left out when the next style is the style itself, which is what a reader assumes anyway.
    if (style.NextStyle != i && style.NextStyle >= 0 && style.NextStyle < count)
      s.AddWChild("next").AddWVal(StyleId(style.NextStyle));
    WriteRunProps(cf, s);
    WriteParProps(pf, s);
    // The shortcut has no element of its own in this output, so it goes into a marker, and only
    // when there is one.
    if (style.Shortcut != 0) AddMarker(s, "zex:hotKey", IntToStrW(static_cast<int32_t>(style.Shortcut)));
  }
  DocxWriteFlags = static_cast<uint8_t>(DocxWriteFlags & ~dwfStyles);
}
