// Documents as a user brings them from other programs, for the display tests: a short letter that
// pandoc and LibreOffice wrote (a heading in a bookmark, then body paragraphs) and a long document
// LibreOffice wrote as .docx.
#pragma once

#include <string>
#include <vector>

// The letter's heading and paragraphs; the last one wraps over three lines of the page.
extern const char* const kLetterHeading;
extern const char* const kLetterFirst;
extern const char* const kLetterSecond;
extern const char* const kLetterThirdStart;
extern const char* const kLetterThird;

// folder + "letter.rtf": the letter written by pandoc as .docx and by LibreOffice from that as RTF
// (with a bookmark round the heading, as both write it). False when a tool failed.
bool WriteLetterRtf(const std::string& folder, std::string& file);
// folder + "long.docx": the generated long text of that many pages, written by LibreOffice from
// our RTF. False when a tool failed.
bool WriteLongDocx(const std::string& folder, int pages, std::string& file);

// The lines of a text file that are not empty (a byte-order mark and CRs dropped).
std::vector<std::string> TextLines(const std::string& text);
// The first line holding a word, or "".
std::string LineWith(const std::vector<std::string>& lines, const std::string& word);
