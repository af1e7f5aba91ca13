// The byte formats of two kinds of built-in resource and their readable source forms. Plain
// standard C++ only: the resource compiler builds with this file, and the program uses the menu
// translation for the menu files of language packs.
//
// Menu stream (`_MENU`): items of u8 caption length, UTF-8 caption, u32 command id (little-endian);
// the byte 254 opens the sub-items of the item just read, 255 closes a level.
// Menu text: one item a line; the leading blanks give the nesting level; "caption~id" (a line
// without "~" has id 0); ";" starts a comment; empty lines are skipped.
//
// Id-string table: u32 count N, N ascending u32 ids, N u32 entries (offset x 1024 + length),
// then the UTF-8 texts. Source form: "id<TAB>text" lines; "#" starts a comment line.
#pragma once

#include <string>
#include <string_view>

enum : unsigned char { kMenuSubItems = 254, kMenuEndLevel = 255 };

// Translates menu text into a menu stream. False (and an error text) when a caption is empty or
// longer than 255 bytes, or an id is not a decimal number.
bool MenuTextToStream(std::string_view text, std::string& stream, std::string* error = nullptr);

// Hot-key table (HOTKEYTABLE): N u32 key codes, then N u32 command ids (little-endian), row i
// pairing key i with command i. Source form: "hexkey<TAB>id" lines, "#" starts a comment (also
// after the id). Rows must ascend by command id and no key may repeat.
bool HotKeyTableSourceToTable(std::string_view source, std::string& table, std::string* error = nullptr);

// Builds an id-string table from its source. False (and an error text) on a bad line, a repeated
// id or a text longer than 1023 bytes.
bool IdStringSourceToTable(std::string_view source, std::string& table, std::string* error = nullptr);
