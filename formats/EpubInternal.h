// Pieces of the EPUB writer shared between its files (not for other users).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Types.h"

struct TCharFormat;

// A character format cleaned of what a book does not show: the font unless fonts are saved,
// double strikethrough as strikethrough, shadow as bold, automatic colour and relief as black,
// and the effects, style, scale, kerning and language cleared.
void NormalizeCharFormatForEbook(TCharFormat& f, int32_t fontSave);
// "p" for context 0, "h1" to "h9" for the heading contexts.
std::string ContextTagName(int32_t context);
// Raises an Exception with a message when the custom metadata is not a well-formed XML fragment
// (it is written into the package description as it stands).
void CheckEbookCustomMetadata(const WideString& custom);
// A lower-case letter (small capitals write these smaller and in capitals).
bool IsLowerCaseChar(char16_t c);
