// A readable text dump of a document (paragraphs with their codes, formats, sections, styles),
// for tests and debugging.
#pragma once

#include <string>

class TDoc;
class TPar;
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
// The whole document, one item a line.
std::string DumpDocument(const TDoc& doc);
