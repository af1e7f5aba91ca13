// A readable text dump of a document (paragraphs with their codes, formats, sections, styles),
// for tests and debugging.
#pragma once

#include <string>

class TDoc;
class TPar;
class TSection;
class TStyleList;
struct TCharFormat;
struct TParFormat;

// The defined attributes: "Bold=1 Size=24 Font="Arial"".
std::string DumpCharFormat(const TCharFormat& f);
// The attributes that differ from base (all defined ones when base is null).
std::string DumpParFormat(const TParFormat& f, const TParFormat* base);
// The text with its codes: runs of characters in quotes, codes in braces, for example
// "Hello "{Bold=1}"world"{tab}{field< #0 kind 0 type 88}"x"{field> #0 kind 0 type 88}, the
// number after # being the field's place in the order of the start codes, followed by its kind,
// type, flags (when any) and code.
std::string DumpParText(const TPar& par);
std::string DumpStyles(const TStyleList& styles);
// A section's settings that differ from a new section's: " break=0 spacing=360 line=1 equal=0
// widths=3000/360,5000/0 titlepage=1 pagenum=3,5 footnotes=0,0,1,0 endnotes=2,2,1,1
// slots=#0,-,-,-,-,-" (the slots name container fields by number, "-" for none).
std::string DumpSectionSettings(const TDoc& doc, const TSection& s);
// The whole document, one item a line.
std::string DumpDocument(const TDoc& doc);
