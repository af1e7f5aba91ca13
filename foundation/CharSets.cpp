/*
 * Builds the process-wide character sets, byte tables and name lists at start-up, and answers
 * questions about characters, drawing properties and word lists. CharClassesInit frees what stood
 * before, fills the sets from constant arrays, derives the fixed entries of the class cache from
 * PunctuationChars and then sorts the lookup lists. After that, IsWordSeparator reads the cache
 * and stores each unknown class when it is first asked for, so even a query can write shared
 * memory, without a lock. The drawing-property look-ups and word-list loaders use constant data or
 * resources and need no start-up.
 */
#include "foundation/CharSets.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "foundation/TextSettings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/SystemMetrics.h"

TCharSetW* WhiteSpaceChars = nullptr;
TCharSetW* WhiteSpaceAndTabChars = nullptr;
TCharSetW* NoBreakChars = nullptr;
TCharSetW* QuoteChars = nullptr;
TCharSetW* DashChars = nullptr;
TCharSetW* PunctuationChars = nullptr;
TCharSetW* BreakOrWhiteSpaceChars = nullptr;
TCharSetW* BreakChars = nullptr;
TCharSetW* FileNameIllegalChars = nullptr;
TCharSetW* AltSeparatorChars = nullptr;
TCharSetW* LayoutSpaceChars = nullptr;
TCharSetW* LinkChars = nullptr;
TCharSetW* LinkTrailingChars = nullptr;
TCharSetW* QuoteAndPunctuationChars = nullptr;

// 65536 code units at four to a byte make 16384 bytes. Until CharClassesInit runs, the zero bytes
// read as class 0, so every character counts as part of a word.
uint8_t CharClassCache[16384];
uint8_t FileNameSeparatorMode = 0;
uint8_t RtfPlainBytes[256];
uint8_t AsciiLowerCase[256];

TStringList* FieldTypeNames = nullptr;
TStringList* FormatSwitchAliases = nullptr;
TStringList* BuiltinStyleDisplayNames = nullptr;
TStringList* BuiltinStyleCanonicalNames = nullptr;

// CharClassesInit replaces this value: a 1920-pixel screen at 144 dpi gives min(1200, 960) = 960.
int32_t FileNameDisplayWidth = 800;

// ---------------------------------------------------------------------------------------------
// TCharSetW

TCharSetW::TCharSetW(const WideChar* chars, int32_t count) {
  // The items keep the order given, so an array that is not merged and sorted later must already
  // be ascending, or Contains misses members.
  SetCount(count);
  for (int32_t i = 0; i < count; ++i) Items[i] = chars[i];
}

void TCharSetW::Merge(const TCharSetW& other) {
  // AddList leaves the new items at the end; without the sort the binary search would fail. A
  // character standing twice does not change a membership test.
  AddList(other);
  SortInts();
}

namespace {

// ---------------------------------------------------------------------------------------------
// Character data

const WideChar kWhiteSpace[] = {0x000B, 0x0020, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                                0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x202F, 0x205F, 0x3000, 0xFEFF};
const WideChar kNoBreak[] = {0x000B, 0x00A0, 0x202F, 0xFEFF};
const WideChar kQuotes[] = {0x0022, 0x0027, 0x0060, 0x00AB, 0x00BB, 0x2018, 0x2019, 0x201C, 0x201D, 0x201E};
const WideChar kDashes[] = {0x000C, 0x000F, 0x002D, 0x2010, 0x2011, 0x2013, 0x2014, 0x2015};
const WideChar kPunctuation[] = {
    0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000C, 0x0010, u'!', 0x0022, u'#',
    u'$',   u'%',   u'(',   u')',   u'*',   u'+',   u',',   u'-',   u'.',   u'/',   u':',   u';', u'<',  u'=',
    u'>',   u'?',   u'@',   u'[',   u'\\',  u']',   u'^',   u'_',   u'{',   0x007C, u'}',   u'~', 0x00A1, 0x00A3,
    0x00A9, 0x00AB, 0x00AE, 0x00B0, 0x00BB, 0x00BF, 0x2011, 0x2013, 0x2014, 0x201C, 0x201D, 0x201E, 0x2026, 0x20AC,
    0x2122};
const WideChar kBreakOrWhite[] = {0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009};
const WideChar kBreaks[] = {0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008};
const WideChar kFileNameIllegal[] = {0x0022, u'*', u'/', u':', u'<', u'>', u'?', u'[', u'\\', u']', u'{', 0x007C, u'}'};
const WideChar kLayoutSpace[] = {0x0002, 0x0004, 0x0005, 0x000B, 0x000C, 0x000F, 0x0020, 0x00A0};
const WideChar kLink[] = {u'!', 0x0022, u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.',
                          u'/', u':',   u';', u'<', u'=', u'>', u'?',  u'@', u'[', u'\\', u']', u'_', u'~'};
const WideChar kLinkTrailing[] = {u'!', 0x0022, u'%', u'&', u'(', u')', u'+', u',', u'-',
                                  u'.', u':',   u';', u'<', u'>', u'?', u'@', u']'};
const WideChar kQuoteAndPunctuation[] = {u'!', 0x0022, u'\'', u'(',  u')',    u',',    u'.',    u':',    u';',
                                         u'?', 0x0060, 0x00AB, 0x00BB, 0x2018, 0x2019, 0x201C, 0x201D, 0x201E};

// Takes the length from the array type. The caller owns the new set; the globals filled from here
// are released by FreeSets.
template <size_t N>
TCharSetW* MakeSet(const WideChar (&chars)[N]) {
  return new TCharSetW(chars, static_cast<int32_t>(N));
}

// ---------------------------------------------------------------------------------------------
// Name tables

struct TNumberedName {
  int Number;
  const char* Name;
};

// The numbers have gaps (36 and 40, for example). FieldTypeName searches by Number, so a row's
// position means nothing.
const TNumberedName kFieldTypes[] = {
    {2, "BOOKMARK"},     {3, "REF"},           {4, "XE"},          {5, "FTNREF"},        {6, "SET"},
    {7, "IF"},           {8, "INDEX"},         {9, "TC"},          {10, "STYLEREF"},     {11, "RD"},
    {12, "SEQ"},         {13, "TOC"},          {14, "INFO"},       {15, "TITLE"},        {16, "SUBJECT"},
    {17, "AUTHOR"},      {18, "KEYWORDS"},     {19, "COMMENTS"},   {20, "LASTSAVEDBY"},  {21, "CREATEDATE"},
    {22, "SAVEDATE"},    {23, "PRINTDATE"},    {24, "REVNUM"},     {25, "EDITTIME"},     {26, "NUMPAGES"},
    {27, "NUMWORDS"},    {28, "NUMCHARS"},     {29, "FILENAME"},   {30, "TEMPLATE"},     {31, "DATE"},
    {32, "TIME"},        {33, "PAGE"},         {34, "="},          {35, "QUOTE"},        {37, "PAGEREF"},
    {38, "ASK"},         {39, "FILLIN"},       {41, "NEXT"},       {42, "NEXTIF"},       {43, "SKIPIF"},
    {44, "MERGEREC"},    {45, "DDE"},          {46, "DDEAUTO"},    {48, "PRINT"},        {49, "EQ"},
    {51, "MACROBUTTON"}, {52, "AUTONUMOUT"},   {53, "AUTONUMLGL"}, {54, "AUTONUM"},      {56, "LINK"},
    {57, "SYMBOL"},      {58, "EMBED"},        {59, "MERGEFIELD"}, {60, "USERNAME"},     {61, "USERINITIALS"},
    {62, "USERADDRESS"}, {63, "BARCODE"},      {64, "DOCVARIABLE"}, {65, "SECTION"},     {66, "SECTIONPAGES"},
    {67, "INCLUDEPICTURE"}, {68, "INCLUDETEXT"}, {69, "FILESIZE"}, {70, "FORMTEXT"},     {71, "FORMCHECKBOX"},
    {72, "NOTEREF"},     {73, "TOA"},          {74, "TA"},         {75, "MERGESEQ"},     {77, "PRIVATE"},
    {78, "DATABASE"},    {79, "AUTOTEXT"},     {80, "COMPARE"},    {81, "ADDIN"},        {83, "FORMDROPDOWN"},
    {84, "ADVANCE"},     {85, "DOCPROPERTY"},  {88, "HYPERLINK"},  {89, "AUTOTEXTLIST"}, {90, "LISTNUM"},
    {95, "SHAPE"},
};

// The position is the Number used in kSwitchAliases, so the order must not change. Entries 0 and 1
// differ only in case.
const char* const kSwitchEnglish[6] = {"alphabetic", "ALPHABETIC", "Arabic", "Caps", "FirstCap", "MERGEFORMAT"};
// Windows-1252 bytes.
const TNumberedName kSwitchAliases[] = {
    {0, "alphabetique"}, {0, "alphabetisch"},    {0, "alfab\xE9tico"},    {1, "ALPHABETIQUE"}, {1, "ALPHABETISCH"},
    {1, "ALFAB\xC9TICO"}, {2, "Arabe"},          {2, "Arabisch"},         {2, "Ar\xE1" "bigo"}, {3, "Initialesmaj"},
    {3, "Initial"},       {3, "May\xFAsculas"},  {4, "PremiereMaj"},      {4, "SatzanfangGross"}, {4, "PrimeraMay\xFAs"},
    {5, "FUSIONFORMAT"},  {5, "FORMATVERBINDEN"}, {5, "COMFORMATO"},
};

// The display names of the built-in styles are the messages from SStyleNormal on, in id order.
constexpr int kFirstStyleMessage = SStyleNormal;

struct TShapeProp {
  int32_t Id;
  const char* Name;
  int32_t Default;
};
// Marks a property without a default. DefaultShapePropValue also returns it for an unknown id, so
// callers cannot tell the two cases apart.
constexpr int32_t kNone = kUndefined32;
// The count 25 is repeated in TShapePropIndex, in the upper bound of the binary search and in
// ShapePropNameById; a new row means changing all of them.
const TShapeProp kShapeProps[25] = {
    {1, "shapeType", kNone},       {120, "fLockAspectRatio", 0},    {260, "pib", kNone},
    {385, "fillColor", 0xFFFFFF},  {443, "fFilled", kNone},         {508, "fLine", kNone},
    {897, "wzDescription", kNone}, {899, "pWrapPolygonVertices", kNone}, {900, "dxWrapDistLeft", 114305},
    {901, "dyWrapDistTop", 0},     {902, "dxWrapDistRight", 114305}, {903, "dyWrapDistBottom", 0},
    {911, "posh", 0},              {912, "posrelh", 2},             {913, "posv", 0},
    {914, "posrelv", 2},           {915, "pctHR", kNone},           {916, "alignHR", 0},
    {917, "dxHeightHR", kNone},    {918, "dxWidthHR", kNone},       {944, "fLayoutInCell", 1},
    {946, "fStandardHR", kNone},   {947, "fNoshadeHR", kNone},      {948, "fHorizRule", kNone},
    {954, "fBehindDocument", 0},
};

// ASCII case-insensitive order: a-z compare as A-Z, other bytes as they are.
int CompareAsciiNoCase(const char* a, const char* b) {
  // The first differing byte decides. A name that is the beginning of a longer one sorts first,
  // because its closing zero is lower than any other byte.
  for (;; ++a, ++b) {
    unsigned ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca -= 32;
    if (cb >= 'a' && cb <= 'z') cb -= 32;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

// The drawing properties sorted by name for the binary search.
struct TShapePropIndex {
  // Pointers into kShapeProps, so the table itself stays in id order. The sort must use the same
  // comparison as ShapePropIdByName, or the search goes astray.
  const TShapeProp* Sorted[25];
  TShapePropIndex() {
    for (int i = 0; i < 25; ++i) Sorted[i] = &kShapeProps[i];
    std::sort(Sorted, Sorted + 25,
              [](const TShapeProp* a, const TShapeProp* b) { return CompareAsciiNoCase(a->Name, b->Name) < 0; });
  }
};
// Built on the first call, so look-ups by name do not depend on CharClassesInit.
const TShapePropIndex& ShapePropIndex() {
  static const TShapePropIndex index;
  return index;
}

// Sets each pointer to null after deleting it, so a repeated call only deletes null, which does
// nothing. A new global set or list must be added here, or a rebuild leaks it. Pointers that
// callers copied earlier dangle afterwards.
void FreeSets() {
  for (TCharSetW** set : {&WhiteSpaceChars, &WhiteSpaceAndTabChars, &NoBreakChars, &QuoteChars, &DashChars,
                          &PunctuationChars, &BreakOrWhiteSpaceChars, &BreakChars, &FileNameIllegalChars,
                          &AltSeparatorChars, &LayoutSpaceChars, &LinkChars, &LinkTrailingChars,
                          &QuoteAndPunctuationChars}) {
    delete *set;
    *set = nullptr;
  }
  for (TStringList** list :
       {&FieldTypeNames, &FormatSwitchAliases, &BuiltinStyleDisplayNames, &BuiltinStyleCanonicalNames}) {
    delete *list;
    *list = nullptr;
  }
}

}  // namespace

// Never returns null; the CharClassesInit loop relies on this when it converts the name of every
// number, gaps included.
const char* FieldTypeName(int fieldType) {
  for (const auto& f : kFieldTypes)
    if (f.Number == fieldType) return f.Name;
  return "?";
}

const char* FormatSwitchEnglishWord(int index) { return index >= 0 && index < 6 ? kSwitchEnglish[index] : ""; }

// The index is the style id and also the offset from SStyleNormal in the messages: id 1 is
// "Heading 1" in both. Inserting a name in the middle shifts every later id.
const char16_t* const BuiltinStyleNames[kBuiltinStyleCount] = {
    u"Normal", u"Heading 1", u"Heading 2", u"Heading 3", u"Heading 4", u"Heading 5", u"Heading 6", u"Heading 7",
    u"Heading 8", u"Heading 9", u"Index 1", u"Index 2", u"Index 3", u"Index 4", u"Index 5", u"Index 6", u"Index 7",
    u"Index 8", u"Index 9", u"TOC 1", u"TOC 2", u"TOC 3", u"TOC 4", u"TOC 5", u"TOC 6", u"TOC 7", u"TOC 8", u"TOC 9",
    u"Normal Indent", u"Footnote Text", u"Annotation Text", u"Header", u"Footer", u"Index Heading", u"Caption",
    u"Table of Figures", u"Envelope Address", u"Envelope Return", u"Footnote Reference", u"Annotation Reference",
    u"Line Number", u"Page Number", u"Endnote Reference", u"Endnote Text", u"Table of Authorities", u"Macro Text",
    u"TOA Heading", u"List", u"List 2", u"List 3", u"List 4", u"List 5", u"List Bullet", u"List Bullet 2",
    u"List Bullet 3", u"List Bullet 4", u"List Bullet 5", u"List Number", u"List Number 2", u"List Number 3",
    u"List Number 4", u"List Number 5", u"Title", u"Closing", u"Signature", u"Default Paragraph Font", u"Body Text",
    u"Body Text Indent", u"List Continue", u"List Continue 2", u"List Continue 3", u"List Continue 4",
    u"List Continue 5", u"Message Header", u"Subtitle", u"Salutation", u"Date", u"Body Text First Indent",
    u"Body Text First Indent 2", u"Note Heading", u"Body Text 2", u"Body Text 3", u"Body Text Indent 2",
    u"Body Text Indent 3", u"Block Text", u"Hyperlink", u"Followed Hyperlink", u"Strong", u"Emphasis",
    u"Document Map", u"Plain Text", u"TOC Title"};

WideString BuiltinStyleDisplayName(int32_t id) {
  // Checked first, because both the message number and the array index are derived from id.
  if (id < 0 || id >= kBuiltinStyleCount) return WideString();
  const char* text = Msg(kFirstStyleMessage + id);
  return text && *text ? Utf8ToWide(text) : WideString(BuiltinStyleNames[id]);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void CharClassesInit() {
  // Lets a second call rebuild everything without leaking the old sets and lists.
  FreeSets();
  const int32_t resolution = ScreenPixelsPerInch();
  const int32_t screenWidth = PrimaryScreenRect().Width();

  // 1. Wider monitors show more status-bar panels by default (the value the settings start
  // from before they read the stored one).
  int64_t w = static_cast<int64_t>(screenWidth) * 96 / resolution;
  // w is the screen width scaled to 96 dpi: 1920 pixels at 144 dpi give 1280, which adds 0x20A but
  // not 0x1800. Bits already set stay set.
  if (w >= 1200) ViewOptions.SBarPanels3 |= 0x20A;
  if (w >= 1400) ViewOptions.SBarPanels3 |= 0x1800;

  // 2. File names in captions: 800 pixels at 96 dpi, at most half the monitor.
  FileNameDisplayWidth =
      static_cast<int32_t>(std::min<int64_t>(int64_t{800} * resolution / 96, screenWidth / 2));

  // 3. The sets.
  WhiteSpaceChars = MakeSet(kWhiteSpace);
  WhiteSpaceAndTabChars = MakeSet(kWhiteSpace);
  // The tab is lower than the first item, 0x000B, so inserting it at the front keeps the order
  // without a sort.
  WhiteSpaceAndTabChars->Insert(0, 0x0009);
  NoBreakChars = MakeSet(kNoBreak);
  QuoteChars = MakeSet(kQuotes);
  DashChars = MakeSet(kDashes);
  PunctuationChars = MakeSet(kPunctuation);
  // WhiteSpaceChars must exist by now. Through this merge, white space also gets class 1 when the
  // cache is filled in step 5.
  PunctuationChars->Merge(*WhiteSpaceChars);
  BreakOrWhiteSpaceChars = MakeSet(kBreakOrWhite);
  BreakOrWhiteSpaceChars->Merge(*WhiteSpaceChars);
  BreakChars = MakeSet(kBreaks);
  FileNameIllegalChars = MakeSet(kFileNameIllegal);
  // Counting down while inserting at the front leaves 0 to 31 ascending ahead of the first listed
  // character, 0x0022.
  for (int c = 31; c >= 0; --c) FileNameIllegalChars->Insert(0, c);
  AltSeparatorChars = new TCharSetW();
  AltSeparatorChars->AddList(*FileNameIllegalChars);
  // 0x000B is in both sources and ends up in the set twice; the final sort covers the items added
  // by AddList too.
  AltSeparatorChars->Merge(*WhiteSpaceChars);
  LayoutSpaceChars = MakeSet(kLayoutSpace);
  LinkChars = MakeSet(kLink);
  LinkTrailingChars = MakeSet(kLinkTrailing);
  QuoteAndPunctuationChars = MakeSet(kQuoteAndPunctuation);

  // 4. The RTF byte tables, and the ASCII letters and digits of the link characters.
  for (int b = 0; b < 256; ++b) {
    // Backslash and braces are RTF syntax, and control bytes, line ends among them, are left out
    // too. Bytes from 0x80 up count as plain, except 0xA0.
    RtfPlainBytes[b] = b >= 32 && b != '\\' && b != '{' && b != '}' && b != 0xA0;
    // 'A' (65) gives 97 and 'a' stays 97. Because other bytes give 0, the table also serves as a
    // test for an ASCII letter.
    AsciiLowerCase[b] = b >= 'A' && b <= 'Z' ? b + 32 : (b >= 'a' && b <= 'z' ? b : 0);
    // Appended behind '~' and therefore out of order until the SortInts after the loop; Contains
    // must not be used on LinkChars before that.
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) LinkChars->Add(b);
  }
  LinkChars->SortInts();

  // 5. The class cache: everything unknown, then the fixed classes.
  memset(CharClassCache, 0xFF, sizeof CharClassCache);
  // The 0xFF fill puts 3, unknown, into all four fields of a byte. It also discards classes that
  // callers stored before a rebuild, such as those from SetApostropheClass.
  for (int32_t i = 0; i < PunctuationChars->Count; ++i) SetCharClass(static_cast<WideChar>((*PunctuationChars)[i]), 1);
  // Needs an explicit 0: as a control character it would otherwise be computed as a separator.
  SetCharClass(0x000F, 0);
  // Superscript digits, the ordinal sign and fractions are fixed as separators here, so the
  // system's letter-or-digit test is not asked about them.
  for (WideChar c : {0x00B2, 0x00B3, 0x00B9, 0x00BA, 0x00BC, 0x00BD, 0x00BE}) SetCharClass(c, 1);

  // 6. The name lookup lists.
  FieldTypeNames = new TStringList();
  // Repeats are expected, since each number without a field is entered under the same name "?".
  FieldTypeNames->Duplicates = dupAccept;
  for (int n = 0; n < kFieldTypeCount; ++n) FieldTypeNames->AddObject(AsciiToWide(FieldTypeName(n)), n);
  // Two further spellings that look up number 4, while FieldTypeName(4) still answers "XE".
  FieldTypeNames->AddObject(u"EX", 4);
  FieldTypeNames->AddObject(u"E", 4);
  FieldTypeNames->SetSorted(true);

  FormatSwitchAliases = new TStringList();
  FormatSwitchAliases->Duplicates = dupAccept;
  // The aliases are Windows-1252 bytes, so "\xE9" becomes U+00E9. One alias is split into two
  // literals because its hex escape would otherwise take in the following "b".
  for (const auto& a : kSwitchAliases) FormatSwitchAliases->AddObject(CodePageToWide(a.Name, 1252), a.Number);
  // Case carries meaning here: "alphabetique" maps to 0 and "ALPHABETIQUE" to 1. It is set before
  // sorting so that the order fits the comparison.
  FormatSwitchAliases->SetCaseSensitive(true);
  FormatSwitchAliases->SetSorted(true);

  BuiltinStyleDisplayNames = new TStringList();
  BuiltinStyleCanonicalNames = new TStringList();
  BuiltinStyleDisplayNames->Duplicates = dupAccept;
  BuiltinStyleCanonicalNames->Duplicates = dupAccept;
  for (int id = 0; id < kBuiltinStyleCount; ++id) {
    // Display names come from message texts, where two styles may share a name; the object keeps
    // the id, which sorting would otherwise lose.
    BuiltinStyleDisplayNames->AddObject(BuiltinStyleDisplayName(id), id);
    BuiltinStyleCanonicalNames->AddObject(BuiltinStyleNames[id], id);
  }
  BuiltinStyleDisplayNames->SetSorted(true);
  BuiltinStyleCanonicalNames->SetSorted(true);
}

// Only sets and lists go; the class cache and byte tables keep their values, so IsWordSeparator
// still answers from the cache.
void CharClassesDone() { FreeSets(); }

// ---------------------------------------------------------------------------------------------
// Classes

void SetCharClass(WideChar c, int cls) {
  // The upper 14 bits choose the byte and the lower two the field. For 0x27 that is byte 9, shift
  // 6. Storing 3 makes the class unknown again, to be computed at the next query.
  uint8_t& b = CharClassCache[c >> 2];
  int shift = (c & 3) * 2;
  b = static_cast<uint8_t>((b & ~(3 << shift)) | ((cls & 3) << shift));
}

int IsWordSeparator(WideChar c) {
  // In this mode the cache is neither read nor written, so file-name scans leave the normal word
  // classes alone. Without the set, nothing is a separator.
  if (FileNameSeparatorMode) return AltSeparatorChars && AltSeparatorChars->Contains(c) ? 1 : 0;
  int shift = (c & 3) * 2;
  int cls = (CharClassCache[c >> 2] >> shift) & 3;
  // Only 3 triggers the computation. A stored 2 is returned as it is, so callers should test for
  // non-zero rather than for 1.
  if (cls == 3) {
    cls = IsCharAlphaNumericW(c) ? 0 : 1;
    SetCharClass(c, cls);
  }
  return cls;
}

bool IsPunctuationChar(WideChar c) {
  // A tab counts as punctuation here: it has class 1 but is not in WhiteSpaceChars. In file-name
  // mode the answer follows AltSeparatorChars instead.
  return IsWordSeparator(c) != 0 && !(WhiteSpaceChars && WhiteSpaceChars->Contains(c));
}

void SetApostropheClass(int cls) {
  // The 2 is replaced by 0 or 1 before storing, so here it never reaches the cache as a class of
  // its own.
  if (cls == 2) cls = GeneralOptions.FlagsDOff & 1;
  for (WideChar c : {0x0027, 0x0060, 0x2018, 0x2019}) SetCharClass(c, cls);
}

int SpecialCharKind(WideChar c) {
  // Two pairs share a value: 0x001F with the soft hyphen 0x00AD, and 0x0010 with the non-breaking
  // hyphen 0x2011. A value therefore does not lead back to a single character.
  switch (c) {
    case 0x0009: return 9;
    case 0x000B: return 7;
    case 0x000C: return 8;
    case 0x000F: return 6;
    case 0x0010: return 12;
    case 0x001F: return 15;
    case 0x00A0: return 11;
    case 0x00AD: return 15;
    case 0x2011: return 12;
    default: return 0;
  }
}

bool IsCJKChar(WideChar c) {
  // Kana and the ideographic space 0x3000 lie inside the second range. Hangul syllables do not
  // match, nor do surrogate halves, so ideographs beyond 0xFFFF answer false.
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x2FF0 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F);
}

std::string LabelColon() { return TextSettings().FrenchInterface ? "\xC2\xA0:" : ":"; }

// ---------------------------------------------------------------------------------------------
// Drawing properties

int32_t ShapePropIdByName(const char* name) {
  if (!name) return -1;
  const TShapePropIndex& index = ShapePropIndex();
  // Searching "PIB" probes positions 12, 18, 15, 16 and 17 and returns 260. An unknown name ends
  // with low above high and gives -1.
  int low = 0, high = 24;
  while (low <= high) {
    int mid = (low + high) / 2;
    int c = CompareAsciiNoCase(name, index.Sorted[mid]->Name);
    if (c == 0) return index.Sorted[mid]->Id;
    if (c > 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

std::string ShapePropNameById(int32_t id) {
  // The ids are unique, so the direction of the search does not affect the result; an unknown id
  // gives an empty string.
  for (int i = 24; i >= 0; --i)
    if (kShapeProps[i].Id == id) return kShapeProps[i].Name;
  return {};
}

int32_t DefaultShapePropValue(int32_t id) {
  for (const auto& p : kShapeProps)
    if (p.Id == id) return p.Default;
  return kNone;
}

// ---------------------------------------------------------------------------------------------
// Word lists

namespace {

// Inflates the zlib stream of a "TXT" resource, at most limit bytes.
void InflateWordList(std::string_view name, TMemory& out, int32_t limit) {
  TResource res = FindResource("TXT", name);
  if (!res) throw EReadError("Missing word list " + std::string(name));
  // Sized to the full limit first because inflate writes straight into the buffer; it is cut to
  // the produced length at the end.
  out.SetSize(limit);
  // The zeroed structure makes zlib use its default allocator.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EReadError("Cannot read word list " + std::string(name));
  z.next_in = const_cast<Bytef*>(res.Data);
  z.avail_in = static_cast<uInt>(res.Size);
  z.next_out = out.Data;
  z.avail_out = static_cast<uInt>(limit);
  // One call has to do it all: Z_STREAM_END comes back only if the whole stream was decoded within
  // limit bytes. A full buffer or damaged data gives another code.
  int rc = inflate(&z, Z_FINISH);
  int32_t produced = static_cast<int32_t>(z.total_out);
  inflateEnd(&z);
  // Thrown only after inflateEnd, so the decoder's memory is released on failure too.
  if (rc != Z_STREAM_END) throw EReadError("Damaged or oversized word list " + std::string(name));
  out.SetSize(produced);
}

// Calls emit(word bytes) for each expanded line.
template <class Emit>
void ForEachFrontCoded(std::string_view text, Emit emit) {
  // Without this the final line end would yield an extra empty word. Only one is removed; blank
  // lines within the text are emitted as empty words.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return;
  std::string previous, line;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    line.clear();
    for (char ch : raw) {
      unsigned b = static_cast<unsigned char>(ch);
      // Bytes 14 to 31 copy the first 1 to 18 bytes of the previous word. After "apple", byte 17
      // followed by "y" copies "appl" and gives "apply". A count beyond the previous word is cut
      // to its length.
      if (b >= 14 && b <= 31)
        line.append(previous, 0, std::min<size_t>(b - 13, previous.size()));
      else
        line += ch;
    }
    emit(line);
    // Done after emit, since the expanded word is the base for the next line. The string passed to
    // emit is reused, so emit must copy it.
    previous.swap(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> ExpandFrontCoded(std::string_view text) {
  std::vector<std::string> words;
  ForEachFrontCoded(text, [&](const std::string& w) { words.push_back(w); });
  return words;
}

int32_t LoadWordList(std::string_view name, char* output, int32_t capacity, const char** pointers,
                     int32_t pointerCapacity) {
  TPooledMemory work;
  InflateWordList(name, *work, capacity);
  int32_t used = 0, count = 0;
  bool overflow = false;
  ForEachFrontCoded(work->AsStringView(), [&](const std::string& w) {
    // Counts the closing zero. The words "a" and "bc" use 5 bytes, and the final empty string
    // takes a sixth.
    int32_t n = static_cast<int32_t>(w.size()) + 1;
    // Keeps one byte and one pointer slot free for the final empty string. The loop cannot be
    // stopped from here, so the flag makes the remaining words be skipped.
    if (overflow || used + n + 1 > capacity || count + 2 > pointerCapacity) {
      overflow = true;
      return;
    }
    pointers[count++] = output + used;
    memcpy(output + used, w.c_str(), static_cast<size_t>(n));
    used += n;
  });
  // The size tests are repeated for an empty list, where the callback never ran. On failure the
  // caller's buffers may already be partly filled.
  if (overflow || used + 1 > capacity || count + 1 > pointerCapacity)
    throw EReadError("Word list " + std::string(name) + " does not fit its buffer");
  output[used] = 0;
  pointers[count] = output + used;
  return count;
}

std::vector<std::string> LoadWordListStrings(std::string_view name) {
  // Needed only for its size; InflateWordList looks the resource up again and raises EReadError if
  // it is missing.
  TResource res = FindResource("TXT", name);
  // A front-coded list expands to at most 18 bytes per input byte.
  int32_t limit = static_cast<int32_t>(std::min<size_t>(res.Size * 1100 + 4096, 64 << 20));
  // The limit applies to the inflated text, not to the expanded words: a 10,000-byte resource
  // allows 11,004,096 bytes, and large ones stop at 64 MiB.
  TPooledMemory work;
  InflateWordList(name, *work, limit);
  return ExpandFrontCoded(work->AsStringView());
}
