// The plain-text reader: decides a text file's encoding (byte-order marks, UTF-16 without a mark,
// a UTF-8 test, byte statistics over eight Windows code pages), lets the user confirm it, and
// splits the lines into paragraphs. The encoding and line-end codes are the system's own: the
// plain-text writer uses the same ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

struct TDocReadContext;

// Text-encoding codes.
enum : int32_t {
  teNone = -1,
  teUtf8 = 0,
  teUtf8Mark = 1,  // with the byte-order mark EF BB BF
  teUtf16LE = 2,
  teUtf16BE = 3,
  teCp1250 = 4,  // codes 4..11: the Windows code pages 1250..1257
  teCp1257 = 11,
};
inline int CodePageOfEncoding(int32_t code) { return code + 1246; }

// Line-end codes.
enum : int32_t { leCrLf = 0, leCr = 1, leLf = 2, leLfCr = 3 };

// ---- Tests on a span of bytes (the input window from its read position to its end).

// Whether the bytes are valid UTF-8. A sequence cut by the end of the span is valid when more of
// the file follows (the next window holds its rest), invalid at the end of the file.
bool IsValidUtf8Bytes(const uint8_t* p, const uint8_t* end, bool moreFollows);
// The average weight of the bytes from 65 up for a code page (codes 4..11); 0 when none counts.
int32_t CodePageScoreBytes(const uint8_t* p, const uint8_t* end, int32_t code);
// UTF-16 without a byte-order mark: an even count of at least 2 bytes with zero bytes almost
// only at odd offsets (2, little-endian) or at even offsets (3, big-endian); else -1.
int32_t Utf16WithoutMarkCode(const uint8_t* p, const uint8_t* end);
// The code page (4..11) whose weights fit the bytes best; ties go to the default encoding, then
// to 1252.
int32_t GuessCodePage(const uint8_t* p, const uint8_t* end, int32_t defaultEncoding);
// The encoding of a text whose first bytes are [p, end): marks, UTF-16, UTF-8, code pages.
// markLength receives the length of a byte-order mark to skip.
int32_t DetectTextEncoding(const uint8_t* p, const uint8_t* end, bool moreFollows, int32_t defaultEncoding,
                           int32_t& markLength);

// The first byte value and the weights (from that value to 255) of a code page (codes 4..11).
struct TCodePageWeights {
  int32_t FirstByte = 256;
  const uint8_t* Weights = nullptr;
};
TCodePageWeights CodePageWeights(int32_t code);

// ---- The read context's window.
bool IsValidUtf8(const TDocReadContext& ctx);
int32_t CodePageScore(const TDocReadContext& ctx, int32_t code);

// Reads the input as plain text into the document: false only when the user cancelled the
// encoding.
bool ReadPlainText(TDocReadContext& ctx);
// Fills the document of an empty file that stands for a rich document: one empty paragraph with
// its closing mark, formatted as the first paragraph of the template in the context, as a new
// document is. No encoding is asked for: there is no text.
bool ReadEmptyDocument(TDocReadContext& ctx);

// ---- Process-wide state.

// The encoding that decides ties of the statistics: from the language of the user's locale
// (LC_ALL, LC_CTYPE, LANG), set at start-up.
int32_t& DefaultTextEncoding();
int32_t DefaultTextEncodingOfLocale(const std::string& localeName);
int32_t DefaultTextEncodingFromEnvironment();

// The choice the user last confirmed or cancelled in the File Conversion dialog, and the file it
// was confirmed for (compared case-sensitively).
struct TRememberedTextEncoding {
  int32_t Code = teNone;
  WideString Path;
};
TRememberedTextEncoding& RememberedTextEncoding();
