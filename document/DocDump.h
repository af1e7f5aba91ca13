// A readable text dump of a document (paragraphs with their codes, formats, sections, styles),
// for tests and debugging.
#pragma once

#include <cstdint>
#include <string>

class TAutoList;
class TDoc;
class TList;
class TPar;
class TSection;
class TStyleList;
struct TCharFormat;
struct TParFormat;

// The defined attributes: "Bold=1 Size=24 Font="Arial"".
std::string DumpCharFormat(const TCharFormat& f);
// The attributes that differ from base (all defined ones when base is null). With the document's
// lists, a list is written as its index there: List=#0.
std::string DumpParFormat(const TParFormat& f, const TParFormat* base, const TList* lists = nullptr);
// The text with its codes: runs of characters in quotes, codes in braces, for example
// "Hello "{Bold=1}"world"{tab}{field< #0 kind 0 type 88}"x"{field> #0 kind 0 type 88}, the
// number after # being the field's place in the order of the start codes, followed by its kind,
// type, flags (when any) and code.
std::string DumpParText(const TPar& par);
std::string DumpStyles(const TStyleList& styles, const TList* lists = nullptr);
// A section's settings that differ from a new section's: " break=0 spacing=360 line=1 equal=0
// widths=3000/360,5000/0 titlepage=1 pagenum=3,5 footnotes=0,0,1,0 endnotes=2,2,1,1
// slots=#0,-,-,-,-,-" (the slots name container fields by number, "-" for none).
std::string DumpSectionSettings(const TDoc& doc, const TSection& s);
// A list and the levels that differ from a new list's, one a line:
//   list 0 single=0 id=0
//   level 1 start=1 style=0 text="\x00.\x01." align=0 follow=0 norestart=0 legal=0 par{LeftIndent=1440}
// followed by "picture", "par{...}", "char{...}" and "strings=..." where the level has them.
std::string DumpList(const TAutoList& list, int32_t index);
// The whole document, one item a line.
std::string DumpDocument(const TDoc& doc);
// The document properties and document-wide settings that differ from a new document's, as one
// line: "settings title="Report" created=2021-03-04 05:06:07 zoommode=1 separators=2"; a
// string is written as UTF-8 in quotes, the hyphenation options as hyph=auto,caps,zone,limit.
std::string DumpDocSettings(const TDoc& doc);
