// The Office Open XML (.docx) reader: the package with its parts and relationships, the reader's
// state, the keyword tables and value conversions, settings, theme fonts, document properties,
// paragraph and run properties, numbering and styles. The entry is ReadOoxml (files/Readers.h).
//
// Elements are recognised by their names with the usual prefixes ("w:p", "a:latin"), which the XML
// parser gives the names of those namespaces whatever prefixes the package binds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/CharFormat.h"
#include "document/Objects.h"
#include "document/ParFormat.h"
#include "foundation/Containers.h"
#include "formats/ListReferences.h"
#include "platform/rtl/Types.h"

class TAutoList;
class TDoc;
class TShape;
class TStyleList;
class TUnpackedZip;
class TXML;
struct TDocReadContext;

// ---- Keywords

// The element names after "w:" (the DOCX word list, in its order; 0 is "not a keyword").
enum TDocxKeyword : int32_t {
  dkNone = 0,
  dkAutoHyphenation,
  dkB,
  dkBookmarkEnd,
  dkBookmarkStart,
  dkBr,
  dkCaps,
  dkCol,
  dkColor,
  dkCols,
  dkContextualSpacing,
  dkDefaultTabStop,
  dkDoNotHyphenateCaps,
  dkDocDefaults,
  dkDrawing,
  dkDstrike,
  dkEmboss,
  dkEndnotePr,
  dkEndnoteRef,
  dkEndnoteReference,
  dkEvenAndOddHeaders,
  dkFldChar,
  dkFldSimple,
  dkFooterReference,
  dkFootnotePr,
  dkFootnoteRef,
  dkFootnoteReference,
  dkFramePr,
  dkHeaderReference,
  dkHighlight,
  dkHyperlink,
  dkHyphenationZone,
  dkI,
  dkImprint,
  dkInd,
  dkInstrText,
  dkIsLgl,
  dkJc,
  dkKeepLines,
  dkKeepNext,
  dkKern,
  dkKerning,
  dkLang,
  dkLnNumType,
  dkLvl,
  dkLvlJc,
  dkLvlPicBulletId,
  dkLvlRestart,
  dkLvlText,
  dkMirrorMargins,
  dkNoBreakHyphen,
  dkNoEndnote,
  dkNoProof,
  dkNumFmt,
  dkNumPr,
  dkNumRestart,
  dkNumStart,
  dkNumStyleLink,
  dkObject,
  dkOutline,
  dkOutlineLvl,
  dkP,
  dkPBdr,
  dkPPr,
  dkPStyle,
  dkPageBreakBefore,
  dkPgMar,
  dkPgNum,
  dkPgNumType,
  dkPgSz,
  dkPict,
  dkPos,
  dkPosition,
  dkPtab,
  dkR,
  dkRFonts,
  dkRPr,
  dkRStyle,
  dkSectPr,
  dkShadow,
  dkShd,
  dkSmallCaps,
  dkSoftHyphen,
  dkSpacing,
  dkStart,
  dkStrike,
  dkStyle,
  dkSuff,
  dkSuppressAutoHyphens,
  dkSuppressLineNumbers,
  dkSym,
  dkSz,
  dkT,
  dkTab,
  dkTabs,
  dkTbl,
  dkTc,
  dkTitlePg,
  dkTr,
  dkTrPr,
  dkType,
  dkU,
  dkVertAlign,
  dkW,
  dkWidowControl,
  dkZoom,
  kDocxKeywordCount = dkZoom
};

// The attribute values the reader tells apart (alphabetical; 0 is "not one of them").
enum TDocxValue : int32_t {
  dvNone = 0,
  dvBar,
  dvBegin,
  dvBeneathText,
  dvBestFit,
  dvBoth,
  dvBullet,
  dvCardinalText,
  dvCenter,
  dvCharacter,
  dvChicago,
  dvClear,
  dvColumn,
  dvContinuous,
  dvDecimal,
  dvDecimalZero,
  dvDefault,
  dvDocEnd,
  dvDot,
  dvEachPage,
  dvEachSect,
  dvEnd,
  dvEven,
  dvEvenPage,
  dvFirst,
  dvFullPage,
  dvHeavy,
  dvHyphen,
  dvLeft,
  dvLowerLetter,
  dvLowerRoman,
  dvMiddleDot,
  dvNoneValue,  // "none"
  dvNothing,
  dvNumbering,
  dvOddPage,
  dvOrdinal,
  dvOrdinalText,
  dvPage,
  dvPageBottom,
  dvParagraph,
  dvRight,
  dvSectEnd,
  dvSeparate,
  dvSpace,
  dvSubscript,
  dvSuperscript,
  dvTextFit,
  dvTextWrapping,
  dvUnderscore,
  dvUpperLetter,
  dvUpperRoman,
  kDocxValueCount = dvUpperRoman
};

// Loads the word lists and builds their first-letter ranges; later calls do nothing.
void InitDocxNames();
// The position of a local name in the DOCX list (1-based), 0 when absent.
int32_t DocxKeyword(std::string_view localName);
// The keyword of an element named "w:" + a listed name; 0 for any other element.
int32_t DocxElementKeyword(const TXML& node);
// The position of an attribute value in the value list (1-based), 0 when absent.
int32_t DocxValueKeyword(std::string_view value);
// The names of the property list DOCXPRP, in its order.
const std::vector<std::string>& DocxPropertyNames();

// ---- Numbers

// A decimal integer at the start of the text; def when there is none or it does not fit 32 bits.
int32_t DocxNumber(std::string_view text, int32_t def);
// The number of a "w:" attribute (def when absent or not a number).
int32_t DocxWNumber(const TXML& node, std::string_view localName, int32_t def);
// A list or level number: a non-negative 32-bit value, or -1 when absent or anything else.
int32_t DocxIdNumber(const TXML& node, std::string_view localName);

// ---- Value conversions

// The reader's flags while a package is read.
enum : uint32_t {
  drfStyleDef = 1,         // a style definition is read: on is the toggle mark
  drfInParagraph = 2,      // inside a paragraph
  drfBodyParProps = 4,     // a body paragraph's properties are read
  drfHeaderFooter = 8,     // a header or footer is read
  drfNote = 16,            // a note is read
  drfTableStyleSought = 32,  // the default table style was sought
};
extern uint32_t DocxReadFlags;

// No w:val, "1", "on" and "true" are on (1, or 129 while a style definition is read); anything
// else is off (0).
int32_t DocxOnOff(const TXML& element);
// The on/off rule applied to a named attribute (0 or 1); false when it is absent.
bool DocxBoolAttr(const TXML& element, std::string_view name, uint8_t& out);
bool DocxWBoolAttr(const TXML& element, std::string_view localName, uint8_t& out);
// "RRGGBB" as 0x00BBGGRR; "auto" and anything that is not one to eight hexadecimal digits give
// the automatic colour.
int32_t DocxColor(std::string_view text);
// A highlight colour name; automatic when unknown.
int32_t DocxHighlightColor(std::string_view name);
// The underline kind of a w:u value; -1 when unknown.
int32_t DocxUnderlineKind(std::string_view name);
// The border style of a border w:val; -1 when unknown.
int32_t DocxBorderStyle(std::string_view name);
// The names the writer gives: a highlight colour (0x00BBGGRR; "none" for the automatic colour),
// an underline kind, a border style; null when the value has none.
const char* DocxHighlightName(int32_t color);
const char* DocxUnderlineName(int32_t kind);
const char* DocxBorderStyleName(int32_t style);
// One of the sixteen basic colour names (in any case); undefined (0x80000000) when unknown.
int32_t VmlColorName(std::string_view name);
// w:color when w:val is "solid", else w:fill; color is left alone when that attribute is absent.
void ReadDocxShading(const TXML& shd, int32_t& color);
// Style, width, colour and spacing of a border side from its attributes (absent ones leave the
// field as it was).
void ReadDocxBorder(const TXML& element, TBorderSide& side);
// The tab stops of w:tabs as the format's tab table (undefined when none).
void ReadDocxTabs(const TXML& tabs, TParFormat& format);
// Fills the undefined attributes of target from source; two different tab tables unite, the
// target's stops winning at equal positions.
void MergeParFormatWithTabs(TParFormat& target, const TParFormat& source);
// Removes the "clear" stops from the format's tab table.
void DropClearedTabs(TParFormat& format);

// The special-character value a character of text stands for, 0 for an ordinary one.
int32_t DocxSpecialCharKind(char16_t c);

// ---- The package

std::string OoxmlSchemaUri(std::string_view path);
std::string OoxmlContentType(std::string_view kind);
std::string OoxmlRelationshipType(std::string_view kind);

// ---- The reader's state while a package is read

struct TDocxDropCap {
  uint8_t Kind = 0;  // 0 none, 1 drop, 2 margin
  uint8_t Lines = 0;
  int16_t HSpace = 0;
  int32_t LineHeight = 0;
};

// What the reader knows of a style beyond the model's record, by its index in its list.
struct TDocxStyleInfo {
  std::string BasedOnId, NextId;
  TParFormat ResolvedPar = UndefinedParFormat;
  TCharFormat ResolvedChar = UndefinedCharFormat;
};

struct TDocxReader {
  TDocReadContext& Ctx;
  TDoc& Doc;
  TUnpackedZip* Zip = nullptr;
  // Every parsed part root, released at the end.
  TList Roots;
  TXML* Types;
  TXML* MainRoot;
  TXML* CurrentRoot;
  TXML* StylesRoot;
  TXML* NumberingRoot;
  TXML* FootnotesRoot;
  TXML* EndnotesRoot;
  WideString MainFolder;  // the main part's folder as an archive key
  TNoteOptions FootnoteSettings, EndnoteSettings;
  WideString MinorFont, MajorFont, EastAsiaFont;
  std::unique_ptr<TStyleList> NumberingStyles;
  TDocxDropCap DropCap;
  std::string CnfStyle;
  // The styles of the document's, the character and the numbering style lists.
  std::vector<TDocxStyleInfo> ParStyles, CharStyles, NumStyles;
  // The lists by their numbering id (the last of each id), and the style a list links to.
  std::unordered_map<int32_t, TAutoList*> ListsById;
  // The abstract definition behind each list and whether it starts the numbering again.
  TListReferences ListRefs;
  std::unordered_map<const TAutoList*, std::string> ListStyleLinks;
  // Indexes built on first use: part names by content type; parsed parts by key (trimmed and
  // not); relationships by id per relationships root; picture bullets by id.
  std::unordered_map<std::string, WideString> PartsByType;
  bool PartsIndexed = false;
  std::unordered_map<WideString, TXML*> Parsed[2];
  std::unordered_map<const TXML*, std::unordered_map<WideString, const TXML*>> RelsById;
  std::unordered_map<std::string, const TXML*> PicBulletsById;
  bool PicBulletsIndexed = false;
  // Font handles by face name.
  std::unordered_map<WideString, int32_t> Fonts;

  TDocxReader(TDocReadContext& ctx, TDoc& doc);
  ~TDocxReader();
  TDocxReader(const TDocxReader&) = delete;
  TDocxReader& operator=(const TDocxReader&) = delete;
};

// The reader of the package being read; nil outside a read. Setting it gives the one before.
TDocxReader* CurrentDocxReader();
TDocxReader* SetCurrentDocxReader(TDocxReader* reader);

// The part of a content type: prefix (default "application/vnd.openxmlformats-officedocument.")
// + kind + "+xml", named by an Override of "[Content_Types].xml"; its relationships hang on its
// Parent. XMLNone when there is none.
TXML& FindPartByContentType(const char* prefix, std::string_view kind, bool trim);
// The part a relationship of the current part (the main part when it has none) names by id.
TXML& FindPartByRelId(const WideString& id, bool trim);
// The relationship element of an id among the relationships of the part being read (the main
// part when none is current), or nil.
const TXML* FindRelationship(TDocxReader& r, const WideString& id);
// A part by its archive key, with its relationships.
TXML& ParseDocxPart(const WideString& key, bool trim);

// The document's list of a numbering id (the last of that id), or nil.
TAutoList* FindAutoListById(int32_t id);

void ReadDocxSettings();
void ReadDocxNoteProps(const TXML& element, TNoteOptions& options);
void ReadDocxProperties();
void ReadDocxNumbering();
// One level; the level number is the lvl's w:ilvl (fallback when it has none), 0 .. 8.
void ReadDocxListLevel(TAutoList& list, const TXML& lvl, int32_t fallback = 0);
void ReadDocxStyles();
void ReadDocxParProps(TParFormat& format, const TXML& pPr, bool withListLevel);
void ReadDocxRunProps(TCharFormat& format, const TXML& rPr);

// ---- The body (DocxBody.cpp)

// The block-level content of a container (w:body, a note, a header or footer part, a text box):
// paragraphs, tables and section properties; the outermost call drives the load's progress.
void ReadDocxBlock(const TXML& container);
// Brings the format the appended codes set to the one the current run asks for.
void EmitDocxRunFormat();

// ---- Pictures (DocxPictures.cpp)

// The picture of an a:blip or a v:imagedata: a shape, or none (an external target becomes an
// INCLUDEPICTURE field in the paragraph being built).
TShape* ReadDocxBlip(const TXML& element);
// A w:drawing in a run: an inline picture's shape code, or a floating picture's anchor field.
void ReadDocxDrawing(const TXML& drawing);
// A VML picture or horizontal rule (w:pict, w:object, a picture bullet's w:pict); none when it
// gives no picture.
TShape* ReadVmlPicture(const TXML& pict);
