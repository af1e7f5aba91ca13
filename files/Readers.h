// The readers and format tests the load routine runs. Each reader takes the read context and
// returns whether it built the document; it shows no message of its own (a failure, an exception
// included, makes the load report the failed load).
#pragma once

#include <cstdint>

struct TDocReadContext;

using TDocReader = bool (*)(TDocReadContext& ctx);

// The reader of a format code: 0 and 4 RTF, 1 Word binary, 2 Office Open XML, 3 OpenDocument,
// 5 Windows Write, 0xF000 HTML, any other plain text.
TDocReader ReaderForFormat(int32_t format);
// The entry of the reader table that ReaderForFormat answers from (slots 0 to 6 for those codes,
// 7 HTML); tests put a scripted reader in a slot and restore it.
TDocReader& ReaderEntry(int32_t format);

// Whether the input (the input window, the file size, for container formats the file's
// structure) is in the format; the container tests leave the opened storage or archive in the
// context for the reader.
bool SniffFormat(TDocReadContext& ctx, int32_t format, int64_t fileSize);

bool ReadRtf(TDocReadContext& ctx);
bool ReadWordBinary(TDocReadContext& ctx);
bool ReadOoxml(TDocReadContext& ctx);
bool ReadOpenDocument(TDocReadContext& ctx);
bool ReadWrite(TDocReadContext& ctx);
bool ReadHtml(TDocReadContext& ctx);
bool ReadPlainText(TDocReadContext& ctx);
