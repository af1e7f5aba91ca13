/*
 * Splits RTF control words into letters, parameter and length, and turns the letters into a
 * keyword index, the word's position in one sorted list. RtfScanControlWord reads the bytes and
 * ends by calling the look-up, so a scanned word carries its index, or -1 if it is unknown. The
 * look-up goes through tables by first and second letter, built once from the list on first use
 * and only read afterwards. Small tables of three-byte records map keyword indexes to values and
 * back. Since the index is a position, adding or moving a word shifts the indexes of the words
 * behind it, and with them the records and constants that hold such indexes.
 */
#include "files/rtf/RtfWords.h"

#include <cstring>

namespace {

// The keyword list, sorted by bytes; a word's position is its keyword index.
constexpr const char* kKeywords[kRtfKeywordCount] = {
  "aenddoc", "aendnotes", "aftncn", "aftnnalc", "aftnnar", "aftnnauc", "aftnnchi", "aftnnrlc", "aftnnruc",
  "aftnrestart", "aftnrstcont", "aftnsep", "aftnsepc", "aftnstart", "alntblind", "alt", "annotation",
  "ansicpg", "atnauthor", "atnicn", "atnid", "atnref", "atntime", "atrfend", "atrfstart", "author",
  "autosavedorigfmt", "autosavedorigname", "b", "bin", "bkmkend", "bkmkstart", "blue", "brdrb", "brdrbtw",
  "brdrcf", "brdrdash", "brdrdashd", "brdrdashdd", "brdrdashdotstr", "brdrdashsm", "brdrdb", "brdrdot",
  "brdremboss", "brdrengrave", "brdrhair", "brdrinset", "brdrl", "brdrnone", "brdroutset", "brdrr", "brdrs",
  "brdrt", "brdrth", "brdrthtnlg", "brdrthtnmg", "brdrthtnsg", "brdrtnthlg", "brdrtnthmg", "brdrtnthsg",
  "brdrtnthtnlg", "brdrtnthtnmg", "brdrtnthtnsg", "brdrtriple", "brdrw", "brdrwavy", "brdrwavydb", "brsp",
  "bullet", "buptim", "bxe", "caps", "category", "cbpat", "cell", "cellx", "cf", "cfpat", "charscalex",
  "chcbpat", "chcfpat", "chftn", "chftnsep", "chftnsepc", "chshdng", "clbrdrb", "clbrdrl", "clbrdrr",
  "clbrdrt", "clcbpat", "clcfpat", "clippybank", "clpadb", "clpadfb", "clpadfl", "clpadfr", "clpadft",
  "clpadl", "clpadr", "clpadt", "clrltvwdth", "clshdng", "clvertalb", "clvertalc", "clvertalt", "clvmgf",
  "clvmrg", "collapsedh", "colno", "colortbl", "cols", "colsr", "colsx", "column", "colw", "comment",
  "company", "contextualspace", "cpg", "creatim", "cs", "ctrl", "datafield", "deflang", "deflangcoding",
  "deftab", "deleted", "dn", "do", "doccomm", "dptxbxtext", "dropcapli", "dropcapt", "ds", "dskcharnr",
  "dskparnr", "dxfrtext", "dy", "embo", "emdash", "emfblip", "endash", "endnhere", "expnd", "expndtw", "f",
  "facingp", "falt", "fcharset", "fet", "fi", "field", "file", "filetbl", "fldinst", "fldrslt", "fn",
  "fnetwork", "fontemb", "fontfile", "fonttbl", "footer", "footerf", "footerl", "footerr", "footery",
  "footnote", "fs", "ftnalt", "ftnbj", "ftncn", "ftnnalc", "ftnnar", "ftnnauc", "ftnnchi", "ftnnrlc",
  "ftnnruc", "ftnrestart", "ftnrstcont", "ftnrstpg", "ftnsep", "ftnsepc", "ftnstart", "ftntj", "generator",
  "green", "header", "headerf", "headerl", "headerr", "headery", "highlight", "hr", "htmautsp", "hyphauto",
  "hyphcaps", "hyphconsec", "hyphhotz", "hyphpar", "i", "ilvl", "impr", "info", "intbl", "ixe", "jclisttab",
  "jpegblip", "jpegdata", "keep", "keepn", "keepnoff", "keepoff", "kerning", "keycode", "keywords",
  "landscape", "lang", "ldblquote", "levelfollow", "leveljc", "levellegal", "levelnfc", "levelnorestart",
  "levelnumbers", "levelpicture", "levelstartat", "leveltext", "lfolevel", "li", "line", "linebetcol",
  "linecont", "linemod", "lineppage", "linerestart", "linestarts", "linex", "list", "listhybrid", "listid",
  "listlevel", "listoverride", "listoverridecount", "listoverridestartat", "listoverridetable",
  "listpicture", "listsimple", "listtable", "listtext", "lndscpsxn", "lquote", "ls", "mac", "manager",
  "margb", "margbsxn", "margl", "marglsxn", "margmirror", "margr", "margrsxn", "margt", "margtsxn", "min",
  "mo", "nextfile", "nofchars", "nofcharsws", "nofpages", "nofwords", "noline", "nonshppict", "nosupersub",
  "nowidctlpar", "objalias", "objclass", "objdata", "object", "objname", "objsect", "objtime", "operator",
  "outl", "outlinelevel", "page", "pagebb", "pagebboff", "paperh", "paperw", "par", "pard", "pghsxn",
  "pgncont", "pgndec", "pgnlcltr", "pgnlcrm", "pgnrestart", "pgnstarts", "pgnucltr", "pgnucrm", "pgwsxn",
  "pich", "pichgoal", "picprop", "picscalex", "picscaley", "pict", "picw", "picwgoal", "plain", "pn", "pnf",
  "pngblip", "pnhang", "pnindent", "pnlvl", "pnlvlblt", "pnprev", "pnseclvl", "pnstart", "pntext", "pntxta",
  "pntxtb", "printim", "private1", "qc", "qj", "ql", "qr", "rdblquote", "red", "result", "revtbl", "revtim",
  "ri", "row", "rquote", "rxe", "s", "sa", "saauto", "saftnnalc", "saftnnar", "saftnnauc", "saftnnchi",
  "saftnnrlc", "saftnnruc", "saftnrestart", "saftnrstcont", "saftnstart", "sb", "sbasedon", "sbauto",
  "sbkcol", "sbkeven", "sbknone", "sbkodd", "sbkpage", "scaps", "sec", "sect", "sectd", "sectfullsaved",
  "sftnbj", "sftnnalc", "sftnnar", "sftnnauc", "sftnnchi", "sftnnrlc", "sftnnruc", "sftnrestart",
  "sftnrstcont", "sftnrstpg", "sftnstart", "sftntj", "shad", "shading", "shift", "shp", "shpbottom",
  "shpbottompg", "shpfhdr", "shpinst", "shpleft", "shpleftpg", "shppict", "shpright", "shprightpg",
  "shprslt", "shpsel", "shptop", "shptoppg", "shptxt", "shpwr", "shpwrk", "shpz", "sl", "slmult", "sn",
  "snext", "sp", "stloverrides", "strike", "striked", "stylesheet", "sub", "subject", "super", "sv",
  "svgdata", "tab", "tb", "tblseltype", "tc", "template", "title", "titlepg", "tldot", "tlhyph", "tlul",
  "tqc", "tqdec", "tqr", "trbrdrb", "trbrdrh", "trbrdrl", "trbrdrr", "trbrdrt", "trbrdrv", "trcbpat",
  "trcfpat", "trftswidth", "trgaph", "trhdr", "trkeep", "trleft", "trowd", "trpaddb", "trpaddfb", "trpaddfl",
  "trpaddfr", "trpaddft", "trpaddl", "trpaddr", "trpaddt", "trqc", "trql", "trqr", "trrh", "trshdng",
  "trwwidth", "tx", "txe", "u", "uc", "ud", "ul", "ulc", "uld", "uldash", "uldashd", "uldashdd", "uldb",
  "ulhwave", "ulldash", "ulnone", "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
  "ululdbwave", "ulw", "ulwave", "up", "upr", "useltbaln", "version", "viewscale", "viewzk", "widctlpar",
  "widowctrl", "wmetafile", "wrttarg", "wrttargrelto", "wrttargtype", "xe", "yr", "yxe", "zoomtofitpage",
};

// Look-up tables: the word of each one-letter keyword, and for each pair of first letters the
// two-letter word with exactly those letters and the run of longer words that start with them.
struct TRtfKeywordIndex {
  // Kept so that a look-up can reject a word of another length without touching its text.
  uint8_t Lengths[kRtfKeywordCount];
  int16_t OneLetter[26];
  struct TPair {
    // All three are keyword indexes, with -1 for none. First and Last are both inclusive.
    int16_t Word, First, Last;
  } TwoLetter[26][26];

  TRtfKeywordIndex() {
    for (int16_t& v : OneLetter) v = -1;
    for (auto& row : TwoLetter)
      for (TPair& p : row) p = {-1, -1, -1};
    // The sorted list puts longer words with the same two first letters side by side, so First and
    // Last enclose just these. For the pair c and f, Word is "cf", while First and Last are both
    // "cfpat".
    for (int16_t i = 0; i < kRtfKeywordCount; ++i) {
      const char* w = kKeywords[i];
      size_t len = strlen(w);
      Lengths[i] = static_cast<uint8_t>(len);
      // The first two characters of a listed word must be lower-case letters, as they index the
      // tables unchecked.
      int a = w[0] - 'a';
      if (len == 1) {
        OneLetter[a] = i;
        continue;
      }
      TPair& p = TwoLetter[a][w[1] - 'a'];
      if (len == 2) {
        p.Word = i;
      } else {
        p.Last = i;
        if (p.First < 0) p.First = i;
      }
    }
  }
};

// The static is built at the first call, and the language guarantees that this happens once even
// if several threads call together.
const TRtfKeywordIndex& KeywordIndex() {
  static const TRtfKeywordIndex index;
  return index;
}

// Setting bit 0x20 folds upper case to lower, and the unsigned cast makes one comparison enough:
// '[' gives 26 and '@' wraps to 255, both out of range.
inline bool IsAsciiLetter(uint8_t c) { return static_cast<uint8_t>((c | 0x20) - 'a') < 26; }

}  // namespace

const char* RtfKeywordText(int32_t index) {
  return index >= 0 && index < kRtfKeywordCount ? kKeywords[index] : nullptr;
}

int32_t RtfKeywordLength(int32_t index) {
  return index >= 0 && index < kRtfKeywordCount ? KeywordIndex().Lengths[index] : 0;
}

// Builds the tables ahead of time, so that no later look-up has to.
void BuildRtfKeywordIndex() { KeywordIndex(); }

// Expects lower-case letters and count readable characters; an upper-case first or second letter
// gives -1.
int32_t RtfLookupKeyword(const char* letters, int32_t count) {
  const TRtfKeywordIndex& x = KeywordIndex();
  if (count <= 0) return -1;
  int a = static_cast<uint8_t>(letters[0]) - 'a';
  if (a < 0 || a >= 26) return -1;
  if (count == 1) return x.OneLetter[a];
  int b = static_cast<uint8_t>(letters[1]) - 'a';
  if (b < 0 || b >= 26) return -1;
  const TRtfKeywordIndex::TPair& p = x.TwoLetter[a][b];
  if (count == 2) return p.Word;
  if (p.First < 0 || p.Last < p.First) return -1;
  // The run is searched one by one, from "clbrdrb" to "clvmrg" for "clpadl". Lengths are compared
  // first, which keeps memcmp inside the listed word, and the two letters already matched are
  // skipped.
  for (int32_t i = p.First; i <= p.Last; ++i)
    if (x.Lengths[i] == count && memcmp(kKeywords[i] + 2, letters + 2, static_cast<size_t>(count - 2)) == 0) return i;
  return -1;
}

// Lower holds no more than kRtfLongestWord letters, so a longer word must be refused here;
// otherwise the look-up would read past what was stored.
int32_t RtfLookupKeyword(const TRtfControlWord& word) {
  return word.Letters > kRtfLongestWord ? -1 : RtfLookupKeyword(word.Lower, word.Letters);
}

// Starts behind the backslash, which Consumed therefore leaves out. For "fs24 x" Letters is 2,
// Parameter 24 and Consumed 5, including the space.
void RtfScanControlWord(const uint8_t* p, const uint8_t* end, TRtfControlWord& word) {
  const uint8_t* q = p;
  while (q < end && IsAsciiLetter(*q)) {
    // Letters beyond the buffer are not stored but still counted, so the whole word is consumed
    // and is recognised as too long.
    if (q - p < kRtfLongestWord) word.Lower[q - p] = static_cast<char>(*q | 0x20);
    ++q;
  }
  word.Text = p;
  word.Letters = static_cast<int32_t>(q - p);
  bool negative = false;
  uint32_t sum = 0;
  // The minus is consumed even if no digit follows; the parameter is then 0.
  if (q < end && *q == '-') {
    negative = true;
    ++q;
  }
  // Unsigned arithmetic: a long parameter wraps modulo 2^32 without undefined behaviour.
  while (q < end && *q >= '0' && *q <= '9') sum = sum * 10u + static_cast<uint32_t>(*q++ - '0');
  // One space merely ends the word and belongs to it; a second one is text.
  if (q < end && *q == ' ') ++q;
  word.Consumed = static_cast<int32_t>(q - p);
  // Negating before the cast stays in unsigned arithmetic: 5 becomes 2^32 - 5, which is stored as
  // -5.
  if (negative) sum = 0u - sum;
  word.Parameter = static_cast<int32_t>(sum);
  word.Index = static_cast<int16_t>(RtfLookupKeyword(word));
}

// A word without a parameter means on: "b" and "b " give 1, while "b0" gives 0. Parameter alone
// cannot tell "b" from "b0", so the consumed length decides. The scanned bytes must still be in
// place, as Text points at them.
int32_t RtfToggleValue(const TRtfControlWord& word) {
  int32_t n = word.Consumed;
  if (n > word.Letters && word.Text[n - 1] == ' ') --n;
  return n == word.Letters ? 1 : word.Parameter;
}

bool RtfIsControlWord(const uint8_t* p, const uint8_t* end) {
  return end - p >= 2 && p[0] == '\\' && IsAsciiLetter(p[1]);
}

bool RtfIsIgnorableGroup(const uint8_t* p, const uint8_t* end) {
  return end - p >= 3 && p[0] == '{' && p[1] == '\\' && p[2] == '*';
}

// A record is the keyword's low byte, its high byte and a value byte, so 0x2C, 0x01, 7 maps
// keyword 300 to 7. The records must ascend by keyword for the binary search. The last index is
// inclusive, and -1 searches nothing.
int32_t RtfFindKeywordValue(const TRtfKeywordValueTable& table, int32_t lastIndex, int32_t keyword) {
  int32_t lo = 0, hi = lastIndex;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const uint8_t* r = table.Records + 3 * mid;
    int32_t k = static_cast<int16_t>(r[0] | (r[1] << 8));
    if (k == keyword) return r[2];
    if (k < keyword)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

int32_t RtfFindKeywordValue(const TRtfKeywordValueTable& table, int32_t keyword) {
  return RtfFindKeywordValue(table, table.Count - 1, keyword);
}

// The records are ordered by keyword, not by value, so they are searched from the start and the
// first with the value wins. A value outside 0 to 255 fits no record and gives -1.
int32_t RtfFindValueKeyword(const TRtfKeywordValueTable& table, int32_t value) {
  for (int32_t i = 0; i < table.Count; ++i) {
    const uint8_t* r = table.Records + 3 * i;
    if (r[2] == value) return static_cast<int16_t>(r[0] | (r[1] << 8));
  }
  return -1;
}
