// What the RTF writer's tests share: writing a document as RTF into memory with the clipboard and
// compact settings of a case, loading RTF, the document dump without process-dependent table
// numbers, the words of a text, and the RTF fixtures of the reader's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestFolders.h"

#include "document/TextPos.h"
#include "platform/rtl/Types.h"
#include "tests/files/FilesTestSupport.h"

class TDoc;

struct TRtfWriteSetup {
  int32_t TableSelection = 0;  // the clipboard's table-selection kind (with Clipboard)
  uint8_t Flags = 0;           // TDocSavingOptions::Flags
  bool Clipboard = false;      // a clipboard copy runs
  bool Compact = false;        // the document is marked for compact RTF
  bool HasRange = false;       // else the whole main part
  TTextRange Range{};
};

// The RTF the writer puts into memory for the document.
std::string WriteRtfToString(TDoc& doc, const TRtfWriteSetup& setup);
// Whether the text holds the pattern's parts (separated by "…") in that order.
bool ContainsInOrder(const std::string& text, const std::string& pattern);

std::unique_ptr<TDoc> LoadRtfFile(const std::string& path);
// The dump's section, style and paragraph lines, with the numbers of shared tab tables and border
// sets (which depend on what the process interned before) replaced by their contents.
std::string StableDump(const TDoc& doc);
// The words (letters and digits) of a text, and a document's text.
std::vector<std::string> TextWords(const WideString& text);
// Every brace of the RTF closes, and nothing stands outside the document's own group.
bool GroupsBalance(const std::string& rtf);
WideString DocumentText(TDoc& doc);
// The words joined without their digits: LibreOffice's text shows the list labels and note
// numbers it computes, glued to the words where no space stands between.
std::string Letters(const std::vector<std::string>& words);
// Every RTF file under the test data's rtf folder, sorted.
std::vector<std::string> RtfFixtures();
