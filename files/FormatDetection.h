// Format detection: whether the input of a file load is in a given format. The load tries the
// codes 0, 2, 4, 1, 3, 5 in that order (SniffFormat is declared in files/Readers.h); the container
// tests leave the opened compound file or the ZIP directory in the read context for the reader.
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/Types.h"

struct TDocReadContext;
class TCompoundFile;

// The signature at the start of an encrypted document.
inline constexpr char kEncryptedSignature[10] = {'9', '8', '7', 'D', ' ', 'T', 't', 'c', 'a', 'd'};
// The order in which a file load tries the formats.
inline constexpr int32_t kSniffOrder[6] = {0, 2, 4, 1, 3, 5};
// How many bytes of the "WordDocument" stream the Word-binary test reads.
constexpr int32_t kWordHeadSize = 0x600;

// The start of the "WordDocument" stream, read by the Word-binary test; the Word reader goes on
// from it. Its length is below kWordHeadSize when the stream is shorter.
struct TWordDocumentHead {
  std::array<uint8_t, kWordHeadSize> Bytes{};
  int32_t Length = 0;
};
TWordDocumentHead& WordDocumentHead();

// The compound file the Word-binary test opened (nil when none), and its "WordDocument" entry.
TCompoundFile* ContextStorage(const TDocReadContext& ctx);
int32_t ContextWordStream(const TDocReadContext& ctx);

// Releases the compound file held by the context. The test reads the file on a descriptor of its
// own and never touches the document's, so the input goes on where the window stands.
void ReleaseStorageAndReopen(TDocReadContext& ctx);

// The container signature at the start of the input. A file that no format test took but that
// starts with one is a damaged document or a package of a kind no reader takes: read as text it
// would show the signature and stop at the first zero byte.
enum TContainerKind {
  ckNone,
  ckZip,                // a ZIP package
  ckCompound,           // a compound file
  ckEncryptedPackage,   // a compound file that holds an encrypted Office Open XML package
};
TContainerKind ContainerSignature(const TDocReadContext& ctx);
