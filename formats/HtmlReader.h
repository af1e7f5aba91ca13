// The HTML reader of pasted clipboard blocks and its CSS subset: the pieces that tests, the fuzz
// targets and the paste road use beside the reader entry (ReadHtml, files/Readers.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/CharFormat.h"
#include "platform/rtl/Types.h"

class TDoc;

// ---- The paste road's settings for the next read.
// The address the clipboard block came from (empty: none); picture addresses resolve against it,
// and local files are read only when it is empty or a file: address.
WideString& HtmlReadSourceUrl();
// Whether pictures may be fetched from the web or read from local files at all (the fuzz target
// turns this off; data: pictures are read always).
bool& HtmlReadFetchesPictures();
// The insertion point the next read is pasted at: its character format is the base of every
// element's format and its page's text area the room for percentages and pictures. Unset: the
// built-in default format and the new document's page.
struct THtmlReadTarget {
  bool Set = false;
  TCharFormat Base{};
  int32_t TextWidth = 0, TextHeight = 0;
};
THtmlReadTarget& HtmlReadTarget();
// The most bytes one downloaded picture may have.
constexpr int64_t kHtmlPictureDownloadLimit = 20ll << 20;

// A clipboard block of HTML: a block that has its "Version:" header with "StartHTML:" stays as it
// is; a bare page gets the header.
std::string HtmlClipboardBlockOf(const std::string& data);
// Reads a page into an empty document as a paste reads it (the page made a clipboard block);
// false when the reader refuses it. The reader's errors go through as they are.
bool LoadHtmlPage(TDoc& doc, const std::string& page);
// The same for a clipboard block as it stands.
bool LoadHtmlBlock(TDoc& doc, const std::string& block);

// ---- Elements.
// The element number of a listed name (exact case), or -1.
int32_t HtmlElementIndex(std::string_view name);
constexpr int32_t kHtmlElementCount = 125;
// Decodes character references in place: decimal and hexadecimal codes from 32 to 65535 and the
// names quot, amp, apos, lt, gt and nbsp; anything else stays as written.
void HtmlDecodeEntities(WideString& text);

// The tree a page gives after tokenizing and white-space normalisation, for tests: elements as
// <name attr="value">...</name>, text as it stands, an element's own text (the picture
// placeholder) as {0}.
std::string DumpHtmlTree(const std::string& page);

// ---- CSS.
// The property number of a name (any case), or -1.
int32_t CssPropertyIndex(std::string_view name);
struct TCssRule {
  std::string Selector;
  std::string Declarations;
};
// Appends the rules of a style sheet.
void ParseHtmlStyleElement(std::string_view text, std::vector<TCssRule>& rules);
// Appends the (property number, value) pairs of a declaration list; unknown names are dropped.
void ParseCssDeclarations(std::string_view text, std::vector<std::pair<int32_t, std::string>>& pairs);
// The parts of a value: blanks outside parentheses and double quotes separate them.
std::vector<std::string> SplitCssValue(std::string_view value);
// A number ("-.5" reads as -0.5); false for anything else.
bool CssTextToFloat(std::string_view text, double& value);
enum TCssUnit : int32_t { cuPercent, cuCm, cuEm, cuIn, cuMm, cuPc, cuPt, cuPx, cuRem };
struct TCssLength {
  bool Valid = false;
  int32_t Unit = -1;
  double Number = 0;
  std::string UnitText;
  bool HasTwips = false;  // every unit but per cent
  int32_t Twips = 0;
};
// A length; em counts the current font size, rem the base size (both in half-points).
TCssLength ParseCssLength(std::string_view value, int32_t fontHalfPoints, int32_t baseHalfPoints);
// "#" and six hexadecimal digits, rgb() with three numbers or percentages, or a colour keyword.
bool ParseCssColor(std::string_view text, uint32_t& color);
// Whether a selector part list matches an element (its name, id and class attribute).
bool CssSelectorMatches(std::string_view selector, std::string_view name, std::string_view id, std::string_view classes,
                        bool hasAttributes);
// Font sizes: a keyword or a length applied to a size in half-points times 1024; false when the
// text is neither.
bool ApplyCssFontSize(std::string_view text, int64_t& size, int64_t baseSize);
