// The OpenDocument text (.odt) reader: the state of one read, the keyword table and value
// conversions, properties, styles, list levels, date pictures, page layouts and columns
// (formats/OdtStyles.cpp), and the walk over the text (formats/OdtReader.cpp). The entry is
// ReadOpenDocument (files/Readers.h).
//
// Elements and attributes are recognised by their names with the usual prefixes ("text:p"), which
// the XML parser gives the names of those namespaces whatever prefixes the package binds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "foundation/Containers.h"
#include "platform/rtl/Types.h"

class TAutoList;
class TDoc;
class TSection;
class TShape;
class TStyleList;
struct TRowFormat;
struct TTableCell;
struct TBorderSide;
class TXML;
struct TDocReadContext;
struct TListLevel;

// The names of the ODT word list, in its order (0 is "not a keyword").
enum TOdtKeyword : int32_t {
  okUnknown = 0,
  okAlways,  // always
  okCenter,  // center
  okChapter,  // chapter
  okChar,  // char
  okContentZex,  // content:zex
  okDash,  // dash
  okDcCreator,  // dc:creator
  okDcDate,  // dc:date
  okDcDescription,  // dc:description
  okDcSubject,  // dc:subject
  okDcTitle,  // dc:title
  okDocument,  // document
  okDotDash,  // dot-dash
  okDotDotDash,  // dot-dot-dash
  okDotted,  // dotted
  okDouble,  // double
  okDrawA,  // draw:a
  okDrawFrame,  // draw:frame
  okDrawG,  // draw:g
  okEmbossed,  // embossed
  okEnd,  // end
  okEngraved,  // engraved
  okFoBackgroundColor,  // fo:background-color
  okFoBreakBefore,  // fo:break-before
  okFoColor,  // fo:color
  okFoFontSize,  // fo:font-size
  okFoFontStyle,  // fo:font-style
  okFoFontVariant,  // fo:font-variant
  okFoFontWeight,  // fo:font-weight
  okFoHyphenate,  // fo:hyphenate
  okFoKeepTogether,  // fo:keep-together
  okFoKeepWithNext,  // fo:keep-with-next
  okFoLanguage,  // fo:language
  okFoLetterSpacing,  // fo:letter-spacing
  okFoLineHeight,  // fo:line-height
  okFoMarginBottom,  // fo:margin-bottom
  okFoMarginLeft,  // fo:margin-left
  okFoMarginRight,  // fo:margin-right
  okFoMarginTop,  // fo:margin-top
  okFoOrphans,  // fo:orphans
  okFoPageHeight,  // fo:page-height
  okFoPageWidth,  // fo:page-width
  okFoTextAlign,  // fo:text-align
  okFoTextIndent,  // fo:text-indent
  okFoTextShadow,  // fo:text-shadow
  okFoTextTransform,  // fo:text-transform
  okFoWidows,  // fo:widows
  okJustify,  // justify
  okLongDash,  // long-dash
  okMetaCreationDate,  // meta:creation-date
  okMetaInitialCreator,  // meta:initial-creator
  okMetaKeyword,  // meta:keyword
  okMetaPrintDate,  // meta:print-date
  okNone,  // none
  okNormal,  // normal
  okNothing,  // nothing
  okNumberAmPm,  // number:am-pm
  okNumberDay,  // number:day
  okNumberDayOfWeek,  // number:day-of-week
  okNumberHours,  // number:hours
  okNumberMinutes,  // number:minutes
  okNumberMonth,  // number:month
  okNumberSeconds,  // number:seconds
  okNumberText,  // number:text
  okNumberYear,  // number:year
  okPage,  // page
  okPortrait,  // portrait
  okRight,  // right
  okSection,  // section
  okSmallCaps,  // small-caps
  okSolid,  // solid
  okSpace,  // space
  okStyleColumn,  // style:column
  okStyleColumnSep,  // style:column-sep
  okStyleColumns,  // style:columns
  okStyleDefaultStyle,  // style:default-style
  okStyleFontName,  // style:font-name
  okStyleFontRelief,  // style:font-relief
  okStyleLetterKerning,  // style:letter-kerning
  okStyleLineHeightAtLeast,  // style:line-height-at-least
  okStyleLineSpacing,  // style:line-spacing
  okStyleNumFormat,  // style:num-format
  okStylePrintOrientation,  // style:print-orientation
  okStyleStyle,  // style:style
  okStyleTabStop,  // style:tab-stop
  okStyleTabStopDistance,  // style:tab-stop-distance
  okStyleTabStops,  // style:tab-stops
  okStyleTextLineThroughStyle,  // style:text-line-through-style
  okStyleTextLineThroughType,  // style:text-line-through-type
  okStyleTextOutline,  // style:text-outline
  okStyleTextPosition,  // style:text-position
  okStyleTextScale,  // style:text-scale
  okStyleTextUnderlineColor,  // style:text-underline-color
  okStyleTextUnderlineStyle,  // style:text-underline-style
  okStyleUseWindowFontColor,  // style:use-window-font-color
  okTableTable,  // table:table
  okTableTableCell,  // table:table-cell
  okTableTableColumn,  // table:table-column
  okTableTableHeaderRows,  // table:table-header-rows
  okTableTableRow,  // table:table-row
  okText,  // text
  okTextA,  // text:a
  okTextAuthorInitials,  // text:author-initials
  okTextAuthorName,  // text:author-name
  okTextBibliographyMark,  // text:bibliography-mark
  okTextBookmark,  // text:bookmark
  okTextBookmarkEnd,  // text:bookmark-end
  okTextBookmarkRef,  // text:bookmark-ref
  okTextBookmarkStart,  // text:bookmark-start
  okTextChapter,  // text:chapter
  okTextCharacterCount,  // text:character-count
  okTextConditionalText,  // text:conditional-text
  okTextCreationDate,  // text:creation-date
  okTextCreationTime,  // text:creation-time
  okTextCreator,  // text:creator
  okTextDate,  // text:date
  okTextDescription,  // text:description
  okTextDropDown,  // text:drop-down
  okTextEditingCycles,  // text:editing-cycles
  okTextEditingDuration,  // text:editing-duration
  okTextFileName,  // text:file-name
  okTextFootnotesPosition,  // text:footnotes-position
  okTextH,  // text:h
  okTextImageCount,  // text:image-count
  okTextIndexBody,  // text:index-body
  okTextIndexTitle,  // text:index-title
  okTextInitialCreator,  // text:initial-creator
  okTextKeywords,  // text:keywords
  okTextLineBreak,  // text:line-break
  okTextList,  // text:list
  okTextListHeader,  // text:list-header
  okTextListItem,  // text:list-item
  okTextListLevelStyleBullet,  // text:list-level-style-bullet
  okTextListLevelStyleImage,  // text:list-level-style-image
  okTextListLevelStyleNumber,  // text:list-level-style-number
  okTextModificationDate,  // text:modification-date
  okTextModificationTime,  // text:modification-time
  okTextNote,  // text:note
  okTextNoteRef,  // text:note-ref
  okTextNumberedParagraph,  // text:numbered-paragraph
  okTextObjectCount,  // text:object-count
  okTextOutlineLevelStyle,  // text:outline-level-style
  okTextP,  // text:p
  okTextPageContinuation,  // text:page-continuation
  okTextPageCount,  // text:page-count
  okTextPageNumber,  // text:page-number
  okTextParagraphCount,  // text:paragraph-count
  okTextPrintDate,  // text:print-date
  okTextPrintTime,  // text:print-time
  okTextPrintedBy,  // text:printed-by
  okTextReferenceRef,  // text:reference-ref
  okTextS,  // text:s
  okTextSection,  // text:section
  okTextSenderCity,  // text:sender-city
  okTextSenderCompany,  // text:sender-company
  okTextSenderCountry,  // text:sender-country
  okTextSenderEmail,  // text:sender-email
  okTextSenderFax,  // text:sender-fax
  okTextSenderFirstname,  // text:sender-firstname
  okTextSenderInitials,  // text:sender-initials
  okTextSenderLastname,  // text:sender-lastname
  okTextSenderPhonePrivate,  // text:sender-phone-private
  okTextSenderPhoneWork,  // text:sender-phone-work
  okTextSenderPosition,  // text:sender-position
  okTextSenderPostalCode,  // text:sender-postal-code
  okTextSenderStateOrProvince,  // text:sender-state-or-province
  okTextSenderStreet,  // text:sender-street
  okTextSenderTitle,  // text:sender-title
  okTextSequence,  // text:sequence
  okTextSequenceRef,  // text:sequence-ref
  okTextSpan,  // text:span
  okTextStartNumberingAt,  // text:start-numbering-at
  okTextStartValue,  // text:start-value
  okTextSubject,  // text:subject
  okTextTab,  // text:tab
  okTextTableCount,  // text:table-count
  okTextTableIndex,  // text:table-index
  okTextTableOfContent,  // text:table-of-content
  okTextTemplateName,  // text:template-name
  okTextTextInput,  // text:text-input
  okTextTime,  // text:time
  okTextTitle,  // text:title
  okTextUserDefined,  // text:user-defined
  okTextUserFieldGet,  // text:user-field-get
  okTextWordCount,  // text:word-count
  okTrue,  // true
  okUppercase,  // uppercase
  okWave,  // wave
  okZxx,  // zxx
  kOdtKeywordCount = okZxx
};

// The position of a name in the word list, 0 when it is not there.
int32_t OdtKeyword(std::string_view name);

// ---- Values
// unit: 0 none or unknown, 1 "pt", 2 "in", 3 "cm", 4 "%". A number that does not convert is 0.
struct TOdtLength {
  int32_t Unit = 0;
  double Value = 0;
};
TOdtLength ParseOdtLength(std::string_view text);
int32_t OdtLengthToTwips(std::string_view text);
// Hexadecimal digits (the value after its "#"); automatic when they are no colour.
int32_t OdtColor(std::string_view digits);
// "a" 1, "A" 2, "i" 3, "I" 4, anything else 0.
int32_t OdtNumFormatLetter(std::string_view text);
// The keyword of a field type ("PAGE"); empty for a number without one.
const char* OdtFieldTypeName(int32_t type);
// The special-character kind of inline code 23 that a character of the text stands for, 0 for
// an ordinary character.
int32_t OdtSpecialCharKind(char16_t c);
// A decimal integer, or def when the text is not one.
int32_t OdtInt(std::string_view text, int32_t def);

// ---- The state of one read

enum TOdtFlag : uint8_t {
  ofInParagraph = 1,
  ofFlushingDeferred = 2,
  ofInSection = 4,
  ofInTableOfContents = 8,
  ofChapterFieldsSeen = 16,
  ofInListHeader = 32,
  ofFirstParagraphOfItem = 64,
  ofTabsRelativeToIndent = 128,
};

// What the reader keeps beside a style of one of its four style lists while reading.
struct TOdtStyleInfo {
  std::string Key, Parent, Next, MasterPage;
  TParFormat EffPar;
  TCharFormat EffChar;
  // The percentage the style's own size gave (0: none); the model keeps the size it resolves to.
  int32_t OwnPercent = 0;
  int32_t Usage = 0;
};

// One of the reader's style lists with its side records and its name index.
struct TOdtStyles {
  TStyleList* List = nullptr;
  std::vector<TOdtStyleInfo> Info;
  // Key name -> the last style of that name.
  std::unordered_map<std::string, int32_t> ByKey;
  TOdtStyleInfo& At(int32_t i) { return Info[static_cast<size_t>(i)]; }
};

// What the reader keeps beside a list it made.
struct TOdtListInfo {
  std::string Id, StyleName;
  bool RelativeIndent[9] = {};
  // A list made where an item of a nested level starts its numbering again: a list continued
  // after it continues the list it was made from.
  TAutoList* Outer = nullptr;
};

struct TOdtReadState {
  explicit TOdtReadState(TDocReadContext& ctx);
  ~TOdtReadState();
  TOdtReadState(const TOdtReadState&) = delete;
  TOdtReadState& operator=(const TOdtReadState&) = delete;

  TDocReadContext& Ctx;
  TDoc& Doc;
  TList RootList;
  TXML* ContentRoot;
  TXML* StylesRoot;
  TOdtStyles DocumentStyles, TextStyles, AutoParagraphStyles, AutoTextStyles;
  std::unique_ptr<TStyleList> OwnAutoPar, OwnAutoText;
  TCharFormat RunFormat;
  TCharFormat ParagraphBaseFormat;
  uint8_t Mode = 0;  // 0 body, 1 footnote, 2 endnote, 3 header or footer
  std::unique_ptr<TMemory> NoteStash;
  int32_t NoteStashLength = 0;
  TAutoList* CurrentList = nullptr;
  int32_t ListLevel = -1;
  std::vector<const TXML*> DeferredNodes;
  std::string PendingMasterPage;
  int32_t Depth = 0;
  int32_t TocLevelLimit = 9;
  uint8_t Flags = 0;
  // The spaces the text:s elements of this read gave so far.
  int64_t SpacesGiven = 0;
  std::unordered_map<const TAutoList*, TOdtListInfo> Lists;
  // Look-ups of the parts' children by element name and style:name, indexed per container on
  // first use.
  std::unordered_map<std::string, const TXML*> NamedCache;
};

// ---- Styles and properties (formats/OdtStyles.cpp)
void ApplyOdtProperties(TOdtReadState& st, const TXML& node, TParFormat& pf, TCharFormat& cf);
void ShiftTabsByIndent(TOdtReadState& st, TParFormat& pf);
// prefixed: the automatic styles of styles.xml are looked for (inside headers and footers).
int32_t FindOdtStyle(TOdtReadState& st, TOdtStyles& list, bool prefixed, const std::string& name);
void ReadOdtStyle(TOdtReadState& st, const TXML& node, bool automatic, bool prefixed);
void ReadOdtStyles(TOdtReadState& st);
void ReadOdtListLevel(TOdtReadState& st, const TXML& node, TAutoList& list, bool outlineOnly);
void ReadOdtLevelPosition(TOdtReadState& st, const TXML& node, TListLevel& level, bool& relativeIndent);
std::string BuildOdtDatePicture(TOdtReadState& st, const std::string& styleName);
void ReadOdtPageLayout(TOdtReadState& st, const std::string& pageLayoutName, TSection& section, const TSection* previous);
void ReadOdtColumns(TOdtReadState& st, const TXML& properties, TSection& section);
// The child of a part's container with the element name and the style:name; XMLNone when none.
const TXML& FindOdtNamed(TOdtReadState& st, const TXML& container, std::string_view element, std::string_view name);
// Extracts a package entry named by an href to a new temporary file; empty when it cannot.
WideString ExtractOdtPicture(TOdtReadState& st, const WideString& href);
// A shape from an extracted picture file (the shape owns the file); nil when it is no picture.
TShape* OdtShapeFromFile(TOdtReadState& st, const WideString& file);

// ---- Tables (formats/OdtStyles.cpp)
// What a table's style gives besides its rows' format.
struct TOdtTableLook {
  int32_t Width = 0;     // twips; 0: not given
  int32_t RelWidth = 0;  // percent of the text width; 0: not given
  int32_t MarginLeft = 0, MarginRight = 0;
  int32_t Align = 3;  // 0 left, 1 centre, 2 right, 3 between the margins
};
// The style:style of a name: the automatic styles of content.xml first, then the named ones.
const TXML& FindOdtTableStyle(TOdtReadState& st, const std::string& name);
void ReadOdtTableStyle(TOdtReadState& st, const std::string& name, TOdtTableLook& look, TRowFormat& row);
// A column's absolute width (twips) and relative share; each 0 when not given.
void ReadOdtColumnStyle(TOdtReadState& st, const std::string& name, int32_t& width, int32_t& relative);
void ReadOdtRowStyle(TOdtReadState& st, const std::string& name, TRowFormat& row);
void ReadOdtCellStyle(TOdtReadState& st, const std::string& name, TTableCell& cell);
// A border value ("0.5pt solid #000000", "none").
void ReadOdtBorder(std::string_view value, TBorderSide& side);
