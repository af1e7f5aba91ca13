#include "files/FormatDetection.h"

#include <cstring>
#include <memory>
#include <string>

#include "document/Document.h"
#include "files/Encryption.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "foundation/Zip.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/CompoundFile.h"

namespace {

bool StartsWith(const TDocReadContext& ctx, const void* bytes, size_t n) {
  return ctx.End - ctx.Pos >= ptrdiff_t(n) && memcmp(ctx.Pos, bytes, n) == 0;
}

bool SniffWrite(const TDocReadContext& ctx, int64_t fileSize) {
  if (fileSize <= 0 || fileSize % 128 != 0 || ctx.End - ctx.Pos < 98) return false;
  uint16_t magic = GetLE16(ctx.Pos);
  return (magic == 0xBE31 || magic == 0xBE32) && GetLE16(ctx.Pos + 4) == 0xAB00 && GetLE16(ctx.Pos + 96) != 0;
}

// The compound file and its "WordDocument" entry, kept in the context for the Word reader.
struct TWordStorage {
  TCompoundFile File;
  int32_t Stream = -1;
};

bool SniffWordBinary(TDocReadContext& ctx) {
  if (!ctx.Options) return false;
  // The file that was opened (the document's own or the copy of a file in use), read on a
  // descriptor of its own: the document keeps its descriptor, its lock and its position.
  const std::string path = WideToUtf8(ctx.OpenedPath.empty() ? ctx.Options->Path : ctx.OpenedPath);
  if (!SysIsCompoundFile(path)) return false;
  ReleaseStorageAndReopen(ctx);
  auto storage = std::make_shared<TWordStorage>();
  TWordDocumentHead& head = WordDocumentHead();
  head.Length = 0;
  std::string bytes;
  if (storage->File.Open(path)) storage->Stream = storage->File.FindStream(u"WordDocument");
  if (storage->Stream >= 0 && storage->File.ReadStream(storage->Stream, bytes, kWordHeadSize) && bytes.size() >= 4) {
    head.Length = int32_t(bytes.size());
    memcpy(head.Bytes.data(), bytes.data(), bytes.size());
    uint16_t ident = GetLE16(bytes.data()), version = GetLE16(bytes.data() + 2);
    if ((ident == 0xA5DC || ident == 0xA5EC) && version >= 0x65) {
      ctx.Storage = storage;
      return true;
    }
  }
  head.Length = 0;
  return false;
}

// Reads the ZIP directory once for both ZIP tests; the archive stays in the context.
TUnpackedZip* ContextZip(TDocReadContext& ctx) {
  static const uint8_t kZipSignature[4] = {'P', 'K', 3, 4};
  if (!ctx.Zip && ctx.Doc && ctx.Doc->FileHandle && StartsWith(ctx, kZipSignature, 4))
    ctx.Zip = std::make_unique<TUnpackedZip>(ctx.Doc->FileHandle->Handle(), WideString());
  return ctx.Zip.get();
}

bool SniffOoxml(TDocReadContext& ctx) {
  TUnpackedZip* zip = ContextZip(ctx);
  std::string types;
  if (!zip || !zip->ReadEntry(u"[Content_Types].xml", types)) return false;
  for (const char* kind : {"document.main", "template.main"}) {
    std::string type = std::string("application/vnd.openxmlformats-officedocument.wordprocessingml.") + kind + "+xml";
    if (types.find(type) != std::string::npos) return true;
  }
  return false;
}

bool SniffOpenDocument(TDocReadContext& ctx) {
  TUnpackedZip* zip = ContextZip(ctx);
  std::string mimetype;
  if (!zip || !zip->ReadEntry(u"mimetype", mimetype)) return false;
  // Templates, and the text a web page or a master document was saved as, hold the same text.
  for (const char* kind : {"", "-template", "-web", "-master", "-master-template"})
    if (mimetype == std::string("application/vnd.oasis.opendocument.text") + kind) return true;
  return false;
}

}  // namespace

TWordDocumentHead& WordDocumentHead() {
  static TWordDocumentHead head;
  return head;
}

TCompoundFile* ContextStorage(const TDocReadContext& ctx) {
  auto* s = static_cast<TWordStorage*>(ctx.Storage.get());
  return s ? &s->File : nullptr;
}

int32_t ContextWordStream(const TDocReadContext& ctx) {
  auto* s = static_cast<TWordStorage*>(ctx.Storage.get());
  return s ? s->Stream : -1;
}

void ReleaseStorageAndReopen(TDocReadContext& ctx) {
  ctx.Stream.reset();
  ctx.Storage.reset();
}

TContainerKind ContainerSignature(const TDocReadContext& ctx) {
  // A local file header, the end record of an empty archive, the marker of a split one.
  static const uint8_t kZipHeads[3][4] = {{'P', 'K', 3, 4}, {'P', 'K', 5, 6}, {'P', 'K', 7, 8}};
  static const uint8_t kCompoundHead[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (const auto& head : kZipHeads)
    if (StartsWith(ctx, head, sizeof head)) return ckZip;
  if (!StartsWith(ctx, kCompoundHead, sizeof kCompoundHead)) return ckNone;
  if (ctx.Options) {
    TCompoundFile file;
    const std::string path = WideToUtf8(ctx.OpenedPath.empty() ? ctx.Options->Path : ctx.OpenedPath);
    if (file.Open(path) && file.FindStream(u"EncryptedPackage") >= 0) return ckEncryptedPackage;
  }
  return ckCompound;
}

bool SniffFormat(TDocReadContext& ctx, int32_t format, int64_t fileSize) {
  switch (format) {
    case 0:
      return fileSize >= 6 && StartsWith(ctx, "{\\rt", 4);
    case 1:
      return SniffWordBinary(ctx);
    case 2:
      return SniffOoxml(ctx);
    case 3:
      return SniffOpenDocument(ctx);
    case 5:
      return SniffWrite(ctx, fileSize);
    default:
      return fileSize >= kCodMinFileSize && StartsWith(ctx, kEncryptedSignature, sizeof kEncryptedSignature);
  }
}
