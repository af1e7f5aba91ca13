// The order of children the WordprocessingML schema gives its elements. The writer builds each
// part in the order its model is walked; before a part is saved its elements' children are put
// in the schema's order (some consumers refuse a document whose property children are out of
// order). Children the sequence does not name keep their order after those it names.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/DocxWriter.h"
#include "formats/XML.h"

namespace {

// Each sequence lists local names of the main namespace (or names of other namespaces with their
// prefix); names joined by "|" share a place (a choice inside the sequence), and "*" stands for
// every child not named, where such children go.

constexpr std::string_view kRunProps[] = {
    "ins", "del", "moveFrom", "moveTo", "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike",
    "dstrike", "outline", "shadow", "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color",
    "spacing", "w", "kern", "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText",
    "vertAlign", "rtl", "cs", "em", "lang", "eastAsianLayout", "specVanish", "oMath", "rPrChange"};

// The position in the list is the place a child gets: "spacing" has 21 and "jc" has 26, so a
// paragraph written with "jc" before "spacing" has the two exchanged.
constexpr std::string_view kParProps[] = {
    "pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr", "suppressLineNumbers",
    "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap", "overflowPunct", "topLinePunct",
    "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid", "spacing", "ind", "contextualSpacing",
    "mirrorIndents", "suppressOverlap", "jc", "textDirection", "textAlignment", "textboxTightWrap", "outlineLvl",
    "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"};

// Header and footer references share place 0, so they stay in the order they were written, ahead
// of everything else. The list has 21 entries, so a child it does not name gets place 21 and goes
// last.
constexpr std::string_view kSectionProps[] = {
    "headerReference|footerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc", "pgBorders",
    "lnNumType", "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg", "textDirection", "bidi",
    "rtlGutter", "docGrid", "printerSettings", "sectPrChange"};

// Sequences are found by element name alone, so this one serves the properties of a table and
// those inside a style or a conditional table part alike.
constexpr std::string_view kTableProps[] = {
    "tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize", "tblStyleColBandSize", "tblW", "jc",
    "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar", "tblLook", "tblCaption",
    "tblDescription", "tblPrChange"};

constexpr std::string_view kTableExceptions[] = {"tblW",     "jc",        "tblCellSpacing", "tblInd", "tblBorders",
                                                 "shd",      "tblLayout", "tblCellMar",     "tblLook", "tblPrExChange"};

// The three marks for inserted, deleted and merged cells are alternatives and share place 14, just
// before the property change at 15.
constexpr std::string_view kCellProps[] = {
    "cnfStyle", "tcW",    "gridSpan",  "hMerge",   "vMerge",   "tcBorders", "shd",       "noWrap",   "tcMar",
    "textDirection", "tcFitText", "vAlign", "hideMark", "headers", "cellIns|cellDel|cellMerge", "tcPrChange"};

// Row properties are a choice in any order; only the change marks come after them.
constexpr std::string_view kRowProps[] = {
    "cnfStyle|divId|gridBefore|gridAfter|wBefore|wAfter|cantSplit|trHeight|tblHeader|tblCellSpacing|jc|hidden", "ins",
    "del", "trPrChange"};

// Used for both table and cell borders. The names "start" and "end" stand beside "left" and
// "right", so either spelling falls between top and bottom as it should.
constexpr std::string_view kBorders[] = {"top", "start", "left", "bottom", "end", "right", "insideH", "insideV",
                                         "tl2br", "tr2bl"};
// Paragraph borders need a list of their own: they have "between" and "bar" where tables have
// inside lines and diagonals.
constexpr std::string_view kParBorders[] = {"top", "left", "bottom", "right", "between", "bar"};
constexpr std::string_view kMargins[] = {"top", "start", "left", "bottom", "end", "right"};
// One list serves footnotes and endnotes, in the settings as well as in a section. The references
// to notes share the last place and keep their order.
constexpr std::string_view kNoteProps[] = {"pos", "numFmt", "numStart", "numRestart", "footnote|endnote"};

// Applies to a level inside an abstract definition and to one inside an override, since both are
// named "lvl".
constexpr std::string_view kLevel[] = {"start",  "numFmt",         "lvlRestart", "pStyle", "isLgl", "suff",
                                       "lvlText", "lvlPicBulletId", "legacy",     "lvlJc",  "pPr",   "rPr"};
constexpr std::string_view kAbstractNum[] = {"nsid", "multiLevelType", "tmpl", "name", "styleLink", "numStyleLink", "lvl"};
// Every abstract definition has to stand before the first "num". A writer may emit them mixed, and
// they are parted here, each group keeping its own order.
constexpr std::string_view kNumbering[] = {"numPicBullet", "abstractNum", "num", "numIdMacAtCleanup"};
constexpr std::string_view kNum[] = {"abstractNumId", "lvlOverride"};
constexpr std::string_view kLevelOverride[] = {"startOverride", "lvl"};
constexpr std::string_view kNumPr[] = {"ilvl", "numId", "numberingChange", "ins"};

constexpr std::string_view kStyles[] = {"docDefaults", "latentStyles", "style"};
constexpr std::string_view kDocDefaults[] = {"rPrDefault", "pPrDefault"};
// The "tblStylePr" parts come last and may occur several times; sharing one place, they keep the
// order in which they were written.
constexpr std::string_view kStyle[] = {
    "name",     "aliases",         "basedOn",       "next", "link", "autoRedefine", "hidden", "uiPriority",
    "semiHidden", "unhideWhenUsed", "qFormat",      "locked", "personal", "personalCompose", "personalReply", "rsid",
    "pPr",      "rPr",             "tblPr",         "trPr", "tcPr", "tblStylePr"};
constexpr std::string_view kTableStylePart[] = {"pPr", "rPr", "tblPr", "trPr", "tcPr"};

// Two names here, "m:mathPr" and "sl:schemaLibrary", carry a prefix because they belong to other
// namespaces. They are matched as they stand, while the rest get "w:" in front.
constexpr std::string_view kSettings[] = {
    "writeProtection", "view", "zoom", "removePersonalInformation", "removeDateAndTime", "doNotDisplayPageBoundaries",
    "displayBackgroundShape", "printPostScriptOverText", "printFractionalCharacterWidth", "printFormsData",
    "embedTrueTypeFonts", "embedSystemFonts", "saveSubsetFonts", "saveFormsData", "mirrorMargins",
    "alignBordersAndEdges", "bordersDoNotSurroundHeader", "bordersDoNotSurroundFooter", "gutterAtTop",
    "hideSpellingErrors", "hideGrammaticalErrors", "activeWritingStyle", "proofState", "formsDesign",
    "attachedTemplate", "linkStyles", "stylePaneFormatFilter", "stylePaneSortMethod", "documentType", "mailMerge",
    "revisionView", "trackRevisions", "doNotTrackMoves", "doNotTrackFormatting", "documentProtection",
    "autoFormatOverride", "styleLockTheme", "styleLockQFSet", "defaultTabStop", "autoHyphenation",
    "consecutiveHyphenLimit", "hyphenationZone", "doNotHyphenateCaps", "showEnvelope", "summaryLength",
    "clickAndTypeStyle", "defaultTableStyle", "evenAndOddHeaders", "bookFoldRevPrinting", "bookFoldPrinting",
    "bookFoldPrintingSheets", "drawingGridHorizontalSpacing", "drawingGridVerticalSpacing",
    "displayHorizontalDrawingGridEvery", "displayVerticalDrawingGridEvery", "doNotUseMarginsForDrawingGridOrigin",
    "drawingGridHorizontalOrigin", "drawingGridVerticalOrigin", "doNotShadeFormData", "noPunctuationKerning",
    "characterSpacingControl", "printTwoOnOne", "strictFirstAndLastChars", "noLineBreaksAfter", "noLineBreaksBefore",
    "savePreviewPicture", "doNotValidateAgainstSchema", "saveInvalidXml", "ignoreMixedContent",
    "alwaysShowPlaceholderText", "doNotDemarcateInvalidXml", "saveXmlDataOnly", "useXSLTWhenSaving",
    "saveThroughXslt", "showXMLTags", "alwaysMergeEmptyNamespace", "updateFields", "hdrShapeDefaults", "footnotePr",
    "endnotePr", "compat", "docVars", "rsids", "m:mathPr", "attachedSchema", "themeFontLang", "clrSchemeMapping",
    "doNotIncludeSubdocsInStats", "doNotAutoCompressPictures", "forceUpgrade", "captions", "readModeInkLockDown",
    "smartTagType", "sl:schemaLibrary", "shapeDefaults", "doNotEmbedSmartTags", "decimalSymbol", "listSeparator"};

// Containers whose content is free but whose properties come first (or, in the body, whose
// section properties come last).
constexpr std::string_view kParagraph[] = {"pPr", "*"};
// Only the properties have a fixed place. Text, tabs and breaks all fall under "*" and must keep
// their order, as it is the reading order of the run.
constexpr std::string_view kRun[] = {"rPr", "*"};
// The properties get 0, the grid 1 and the rows 2, so the rows are never reordered among
// themselves.
constexpr std::string_view kTable[] = {"tblPr", "tblGrid", "*"};
constexpr std::string_view kRow[] = {"tblPrEx", "trPr", "*"};
constexpr std::string_view kCell[] = {"tcPr", "*"};
// With "*" in front, the content gets place 0 and the section properties 1, so a "sectPr" written
// too early moves behind the last paragraph or table.
constexpr std::string_view kBody[] = {"*", "sectPr"};
constexpr std::string_view kSdt[] = {"sdtPr", "sdtEndPr", "sdtContent"};

// The array length is deduced, so lists of any size can be passed. The vector copies only views,
// which stay valid because they point to string literals.
template <size_t N>
std::pair<std::string_view, std::vector<std::string_view>> Seq(std::string_view parent, const std::string_view (&children)[N]) {
  return {parent, std::vector<std::string_view>(children, children + N)};
}

// Each sequenced element by its name: the place of each child name ("w:" + local name, or the
// name as given when it names another namespace), and the place of the children not named.
struct TOrder {
  std::unordered_map<std::string, int32_t> Places;
  int32_t Others = 0;
};

// Built on the first call and kept for the rest of the program; later saves only read it.
const std::unordered_map<std::string, TOrder>& Orders() {
  static const std::unordered_map<std::string, TOrder> orders = [] {
    const std::pair<std::string_view, std::vector<std::string_view>> sequences[] = {
        Seq("rPr", kRunProps),          Seq("pPr", kParProps),         Seq("sectPr", kSectionProps),
        Seq("tblPr", kTableProps),      Seq("tblPrEx", kTableExceptions), Seq("tcPr", kCellProps),
        Seq("trPr", kRowProps),         Seq("tblBorders", kBorders),   Seq("tcBorders", kBorders),
        Seq("pBdr", kParBorders),       Seq("tblCellMar", kMargins),   Seq("tcMar", kMargins),
        Seq("footnotePr", kNoteProps),  Seq("endnotePr", kNoteProps),  Seq("lvl", kLevel),
        Seq("abstractNum", kAbstractNum), Seq("numbering", kNumbering), Seq("num", kNum),
        Seq("lvlOverride", kLevelOverride), Seq("numPr", kNumPr),      Seq("styles", kStyles),
        Seq("docDefaults", kDocDefaults), Seq("style", kStyle),        Seq("tblStylePr", kTableStylePart),
        Seq("settings", kSettings),     Seq("p", kParagraph),          Seq("r", kRun),
        Seq("tbl", kTable),             Seq("tr", kRow),               Seq("tc", kCell),
        Seq("body", kBody),             Seq("sdt", kSdt),
    };
    std::unordered_map<std::string, TOrder> m;
    for (const auto& [parent, children] : sequences) {
      TOrder& order = m["w:" + std::string(parent)];
      int32_t place = 0;
      // Places run from 0 to at most one less than the number of entries, so this default puts
      // unnamed children after all named ones. A "*" entry replaces it with its own position.
      order.Others = static_cast<int32_t>(children.size());
      for (std::string_view entry : children) {
        if (entry == "*") {
          order.Others = place++;
          continue;
        }
        // Takes an entry apart at its bars. For "footnote|endnote" the first bar is at 8, the next
        // name starts at 9 and ends at 16, and from becomes 17, which ends the loop. An entry
        // without a bar passes once.
        for (size_t from = 0; from <= entry.size();) {
          const size_t bar = std::min(entry.find('|', from), entry.size());
          const std::string_view name = entry.substr(from, bar - from);
          order.Places[name.find(':') == std::string_view::npos ? "w:" + std::string(name) : std::string(name)] = place;
          from = bar + 1;
        }
        // The place rises once for each entry, not for each name, which is how names joined by a
        // bar come to share one.
        place++;
      }
    }
    return m;
  }();
  return orders;
}

void SortChildren(TXML& node, const std::unordered_map<std::string, TOrder>& orders,
                  std::vector<std::pair<int32_t, TListItem>>& scratch) {
  if (node.Count == 0) return;
  // The children are finished before this node uses scratch. The buffer is shared by the whole
  // recursion, so descending after it was filled would overwrite this node's places.
  for (int32_t i = 0; i < node.Count; i++) SortChildren(*node.Child(i), orders, scratch);
  // A single child cannot be out of order. The test comes after the descent because that child may
  // still hold content to sort.
  if (node.Count < 2) return;
  const auto found = orders.find(node.Name);
  // An element without a sequence keeps its own children as they are, though everything below them
  // has been put in order already.
  if (found == orders.end()) return;
  const TOrder& order = found->second;
  scratch.clear();
  bool sorted = true;
  for (int32_t i = 0; i < node.Count; i++) {
    const TXML& child = *node.Child(i);
    int32_t place = order.Others;
    if (child.Tag == 0)
      if (auto it = order.Places.find(child.Name); it != order.Places.end()) place = it->second;
    // A program marker stays after the element before it.
    if (child.Tag != 0 && !scratch.empty()) place = scratch.back().first;
    // Comparing with the previous place is enough to prove the order. Equal places are fine, and a
    // node already in order is left without being sorted or written.
    if (!scratch.empty() && place < scratch.back().first) sorted = false;
    scratch.emplace_back(place, node[i]);
  }
  if (sorted) return;
  // The sort has to be stable, since many children share a place. A body of paragraph, "sectPr",
  // paragraph has places 0, 1, 0 and becomes paragraph, paragraph, "sectPr"; an unstable sort
  // could exchange the two paragraphs.
  std::stable_sort(scratch.begin(), scratch.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The same items go back into the same slots in a new order, so Count does not change and no
  // node is added or dropped.
  for (int32_t i = 0; i < node.Count; i++) node[i] = scratch[static_cast<size_t>(i)].second;
}

}  // namespace

// Sorts the whole tree in place, so it belongs after the last child has been added; anything
// appended later stays where it was put. The one scratch buffer spares an allocation for each
// node.
void PutDocxChildrenInSchemaOrder(TXML& root) {
  std::vector<std::pair<int32_t, TListItem>> scratch;
  SortChildren(root, Orders(), scratch);
}
