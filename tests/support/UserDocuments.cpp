/*
 * Makes test documents by passing text through outside programs, and picks lines out of text. Both
 * writers leave their intermediate files in the given folder, whose name must end with a slash
 * because file names are appended directly.
 */
#include "tests/support/UserDocuments.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/sys/Files.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/LongDocument.h"
#include "tests/support/OutsideTools.h"

const char* const kLetterHeading = "A Letter Heading";
const char* const kLetterFirst =
    "Dear reader, this is the first paragraph of the letter, long enough to wrap across more than one "
    "line of the page.";
const char* const kLetterSecond = "This is the second paragraph of the letter with some more words in it.";
// Repeats the opening words of kLetterThird, so the two must change together.
const char* const kLetterThirdStart = "And the third paragraph";
const char* const kLetterThird =
    "And the third paragraph closes the letter with kind regards and thanks for reading this far, "
    "with more words after them so that the paragraph wraps over three lines of the page and a "
    "little further, to be sure of it in any font the machine has.";

bool WriteLetterRtf(const std::string& folder, std::string& file) {
  const std::string md = folder + "letter.md", docx = folder + "letter.docx";
  // The temporary stream closes at the end of this statement, so the Markdown is complete before
  // pandoc reads it.
  std::ofstream(md) << "# " << kLetterHeading << "\n\n"
                    << kLetterFirst << "\n\n"
                    << kLetterSecond << "\n\n"
                    << kLetterThird << "\n";
  file = folder + "letter.rtf";
  // The steps stop at the first failure; file is already set by then, so only the result tells
  // whether the RTF was made.
  return ConvertWithPandoc(md, "markdown", docx, "docx") &&
         RunLibreOfficeBatch(folder + "lo", {{docx, file, "Rich Text Format", ""}}) && SysFileExists(file);
}

bool WriteLongDocx(const std::string& folder, int pages, std::string& file) {
  const std::string rtf = folder + "long.rtf";
  {
    std::unique_ptr<TDoc> built = BuildDoc(LongDocumentDump(GenerateLongText(pages)));
    std::ofstream(rtf, std::ios::binary) << DocumentRtf(*built);
  }
  file = folder + "long.docx";
  return RunLibreOfficeBatch(folder + "lo", {{rtf, file, "MS Word 2007 XML", ""}}) && SysFileExists(file);
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The CR goes before the emptiness test, so a line of "\r" alone is dropped, as is a lone
    // byte-order mark.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Matches substrings, so "art" also finds a line with "part".
std::string LineWith(const std::vector<std::string>& lines, const std::string& word) {
  for (const std::string& l : lines)
    if (l.find(word) != std::string::npos) return l;
  return "";
}
