/*
 * Ties RTF control words to the numbers the document model stores, in both directions. The
 * underline and border pairs are packed at compile time into byte records, and the two exported
 * tables point at those bytes, so they live as long as the program. Looking up a word's value and
 * a value's word both search the same table, which keeps reading and writing in step. The plain
 * arrays below them are indexed by attribute or value instead. CharAttrToRtf builds on both: it
 * picks the form of the word by attribute index and returns an empty string where there is no word
 * to give.
 */
#include "files/rtf/RtfFormatWords.h"

#include <cstddef>
#include <string>

#include "document/CharFormat.h"

namespace {

struct TPairRecord {
  int16_t Keyword;
  uint8_t Value;
};

// Packs (keyword, value) pairs into 3-byte little-endian records.
template <size_t N>
struct TPackedRecords {
  // Three bytes a record, with no padding as an array of TPairRecord would have: keyword low byte,
  // keyword high byte, value. Keyword 300 (0x012C) with value 7 is stored as 2C 01 07.
  uint8_t Bytes[3 * N];
  constexpr explicit TPackedRecords(const TPairRecord (&pairs)[N]) : Bytes() {
    for (size_t i = 0; i < N; ++i) {
      Bytes[3 * i] = static_cast<uint8_t>(pairs[i].Keyword & 0xFF);
      Bytes[3 * i + 1] = static_cast<uint8_t>((pairs[i].Keyword >> 8) & 0xFF);
      Bytes[3 * i + 2] = pairs[i].Value;
    }
  }
};

constexpr TPairRecord kUnderlinePairs[] = {
    {kwUl, 128},      {kwUld, 4},        {kwUldash, 7},    {kwUldashd, 9},     {kwUldashdd, 10},
    {kwUldb, 3},      {kwUlhwave, 27},   {kwUlldash, 39},  {kwUlnone, 0},      {kwUlth, 6},
    {kwUlthd, 20},    {kwUlthdash, 23},  {kwUlthdashd, 25}, {kwUlthdashdd, 26}, {kwUlthldash, 55},
    {kwUluldbwave, 43}, {kwUlw, 2},      {kwUlwave, 11},
};

constexpr TPairRecord kBorderPairs[] = {
    {kwBrdrdash, 7},       {kwBrdrdashd, 8},      {kwBrdrdashdd, 9},     {kwBrdrdashdotstr, 23},
    {kwBrdrdashsm, 22},    {kwBrdrdb, 3},         {kwBrdrdot, 6},        {kwBrdremboss, 24},
    {kwBrdrengrave, 25},   {kwBrdrhair, 5},       {kwBrdrinset, 27},     {kwBrdrnone, 255},
    {kwBrdroutset, 26},    {kwBrdrs, 1},          {kwBrdrth, 2},         {kwBrdrthtnlg, 18},
    {kwBrdrthtnmg, 15},    {kwBrdrthtnsg, 12},    {kwBrdrtnthlg, 17},    {kwBrdrtnthmg, 14},
    {kwBrdrtnthsg, 11},    {kwBrdrtnthtnlg, 19},  {kwBrdrtnthtnmg, 16},  {kwBrdrtnthtnsg, 13},
    {kwBrdrtriple, 10},    {kwBrdrwavy, 20},      {kwBrdrwavydb, 21},
};

constexpr TPackedRecords kUnderlineRecords(kUnderlinePairs);
constexpr TPackedRecords kBorderRecords(kBorderPairs);

}  // namespace

// The counts are written by hand: a pair added above must raise its number here, and must go in at
// its keyword's place to keep the order the header promises.
const TRtfKeywordValueTable RtfUnderlineTable = {kUnderlineRecords.Bytes, 18};
const TRtfKeywordValueTable RtfBorderStyleTable = {kBorderRecords.Bytes, 27};

// Indexed by the character attribute constants, so the entries must stay in the order of those
// constants.
const int16_t RtfCharAttrWords[23] = {
    kwF,     kwFs,   kwB,    kwI,    kwStrike, kwStriked, kwUl,         kwUlc,  kwNone,    kwScaps,   kwCaps,    kwShad,
    kwOutl,  kwEmbo, kwImpr, kwCf,   kwChcbpat, kwNone,   kwCharscalex, kwExpnd, kwUp,     kwKerning, kwLang,
};

const int16_t RtfParAttrWords[24] = {
    kwFi,    kwLi,        kwSl,          kwSlmult, kwRi,   kwNone, kwKeepn, kwKeep, kwPagebb, kwWidctlpar, kwHyphpar, kwSb,
    kwSa,    kwContextualspace, kwNoline, kwS,     kwOutlinelevel, kwNone, kwLs, kwIlvl, kwIntbl, kwCollapsedh, kwNone, kwCbpat,
};

const int16_t RtfAlignmentWords[4] = {kwQl, kwQc, kwQr, kwQj};
const int16_t RtfTabKindWords[7] = {kwNone, kwTqc, kwTqr, kwTqdec, kwTb, kwNone, kwJclisttab};
const int16_t RtfTabLeaderWords[4] = {kwNone, kwTldot, kwTlhyph, kwTlul};
const int16_t RtfVertPosWords[3] = {kwNosupersub, kwSuper, kwSub};

const int32_t RtfCharsetIndexCodePages[9] = {0, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257};

int32_t RtfUnderlineKindOfWord(int32_t keyword) { return RtfFindKeywordValue(RtfUnderlineTable, keyword); }
int32_t RtfUnderlineWordOfKind(int32_t kind) {
  // Values are stored in one byte, so a kind outside 0..255 cannot have a record.
  return kind < 0 || kind > 255 ? kwNone : RtfFindValueKeyword(RtfUnderlineTable, kind);
}
int32_t RtfBorderStyleOfWord(int32_t keyword) { return RtfFindKeywordValue(RtfBorderStyleTable, keyword); }
int32_t RtfBorderWordOfStyle(int32_t style) {
  return style < 0 || style > 255 ? kwNone : RtfFindValueKeyword(RtfBorderStyleTable, style);
}

// ---------------------------------------------------------------------------------------------
// The control words of character and paragraph attribute values

const char* UnderlineRtfWord(int32_t kind) {
  int32_t word = kind == 1 ? kwUl : RtfUnderlineWordOfKind(kind);
  return RtfKeywordText(word == kwNone ? kwUl : word);
}

namespace {

std::string Word(int32_t keyword, int64_t value) {
  return std::string("\\") + RtfKeywordText(keyword) + std::to_string(value);
}

// On/off attributes: the bare word turns on, the word with 0 turns off.
std::string Toggle(int32_t keyword, int32_t value) {
  return value ? std::string("\\") + RtfKeywordText(keyword) : std::string("\\") + RtfKeywordText(keyword) + "0";
}

}  // namespace

std::string CharAttrToRtf(int index, int32_t value) {
  if (index < 0 || index >= kCharAttrCount) return std::string();
  const int32_t word = RtfCharAttrWords[index];
  switch (index) {
    case caFont:
    case caCharStyle:
      return std::string();  // font and character style go through the writer's tables
    case caUnderline:
      return std::string("\\") + UnderlineRtfWord(value);
    case caVertPos:
      // Values other than 1 and 2 become \nosupersub, which also keeps the index inside the array.
      return std::string("\\") + RtfKeywordText(RtfVertPosWords[value == 1 || value == 2 ? value : 0]);
    case caSpacing:
      // Twips become quarter points for \expnd, with the exact value after it: 23 gives
      // \expnd4\expndtw23. A reader that knows both words ends with the exact one.
      return Word(kwExpnd, value / 5) + Word(kwExpndtw, value);
    case caRaise:
      return value >= 0 ? Word(kwUp, int64_t{value} * 2) : Word(kwDn, -int64_t{value} * 2);
    case caSize:
    case caDoubleStrike:  // a number, so that the word alone is not read back as off
    case caUnderlineColor:
    case caColor:
    case caBackColor:
    case caScale:
    case caKerning:
    case caLanguage:
      return Word(word, value);
    default:
      return Toggle(word, value);
  }
}

const char* BorderStyleRtfWord(int32_t style) {
  int32_t word = RtfBorderWordOfStyle(style);
  return RtfKeywordText(word == kwNone ? kwBrdrs : word);
}
