// Stand-ins of what layout needs from parts not built yet: the hyphenation patterns of the
// language tools and the document's hyphenation options. Each says what it does not do; the
// named later work replaces it. Definitions: layout/StandIns.cpp.

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

struct TLine;
class TDoc;
class TPar;

// ----- Language tools: hyphenation ---------------------------------------------------------------

// The hyphenation data of one language. Until the language tools read pattern files, it is a
// list of words with their hyphenation points that tests fill ("hy-phen-ation").
class THyphData {
 public:
  bool HasPatterns() const { return !words_.empty(); }
  // Adds a word written with "-" where a hyphen may stand.
  void AddWord(WideStringView hyphenated);
  // The offsets inside the word (counted in its characters) after which a hyphen may stand;
  // the word is looked up without regard to case.
  void Hyphenate(WideStringView word, std::vector<int32_t>& points) const;

 private:
  std::map<WideString, std::vector<int32_t>> words_;
};

class THyphManager {
 public:
  // The data of a language id; nil for a language without data.
  THyphData* ForLanguage(int32_t language);
  THyphData& AddLanguage(int32_t language);
  void Clear() { data_.clear(); }

 private:
  std::map<int32_t, THyphData> data_;
};
THyphManager& HyphManager();

// The document's hyphenation options and the manual hyphenation pass's record, process-wide
// until the document keeps its hyphenation options.
struct THyphenationRecord {
  bool Automatic = false;
  bool Capitals = false;   // words in capitals are hyphenated too
  int32_t Zone = 0;        // twips; 0 = none
  int32_t Limit = 0;       // consecutive hyphenated lines; 0 = no limit
  // The current word (set whenever a line end is tried for hyphenation).
  int32_t WordPar = -1;
  int32_t WordStart = 0;
  int32_t WordLength = 0;
  // The manual pass: on, whether the user is asked about the current word, the paragraph and
  // line asked about, and the split proposed there (positions into the word, optional hyphens
  // not counted).
  bool Pass = false;
  bool AskWord = false;
  int32_t AskPar = -1;
  int32_t AskLine = -1;
  int32_t Split = 0;
};
THyphenationRecord& HyphenationRecord();


// ----- Settings: the view's margin colour ---------------------------------------------------------

// Not stored in the settings yet: the colour the page view shades the margins with, -1 for none
// (the default: no shading). Tests set it.
extern int32_t MarginShadingColor;

// ----- Rendering: steps of a line's drawing not built yet ---------------------------------------
// Each is called where the line drawing (layout/LineDraw.cpp) takes the step and does nothing.


// Not built: the colour mode's contrast adaptation (colour modes issue): answers 0, off.
int32_t ContrastAdaptationLevelStandIn();
