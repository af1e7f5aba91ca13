/*
 * Writes ZIP archives entry by entry and reads them back from a mapped file or a memory block.
 * Each written entry passes through BeginEntry, FeedEntry and EndEntry, which collect its
 * directory record in memory; Close appends these records and commits the file, so a file archive
 * needs a successful Close to count. On the reading side the constructor checks the directory and
 * fills a list of names, while contents are unpacked and compared with their CRC on request. The
 * globals steer folder packing and the limits on unpacking, and must be set before the call they
 * are meant for.
 */
#include "foundation/Zip.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"

// Contents that AddFile takes in place of those on disk when its source path equals Path; used
// once, then cleared.
TPendingZipEntry PendingZipEntry;
std::string ZipMimeType;
// Found[i] is replaced by Replacement[i] as the source of a file, while the entry keeps the name
// of the found one.
TZipSourceMap ZipSourceMap;
bool ZipStoreImages = false;
bool ZipShowProgress = false;
// Limits for Inflate in bytes: 1 GiB for one entry and, below, 4 GiB for all that one TUnpackedZip
// unpacks in its lifetime.
uint32_t ZipMaxEntrySize = 1u << 30;
uint64_t ZipMaxArchiveInflate = uint64_t(4) << 30;

namespace {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
// Together with the 46 bytes of the central header a record stays within 1024 bytes.
constexpr size_t kMaxNameBytes = 978;
constexpr size_t kBlockSize = 16384;
// Deflate expands at most 1,032 to 1 (258 bytes from two bits).
constexpr uint64_t kMaxDeflateRatio = 1032;

// Packs local time into the two 16-bit DOS fields, with seconds in steps of two: 13:45:30 becomes
// 13 << 11 | 45 << 5 | 15. The year has seven bits counted from 1980, so earlier dates become the
// first day of 1980 and later years stop at 2107.
void ToDosDateTime(time_t t, uint16_t& dosTime, uint16_t& dosDate) {
  struct tm tm;
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    dosTime = 0;
    dosDate = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  if (tm.tm_year > 207) tm.tm_year = 207;
  dosTime = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  dosDate = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// The Windows attribute bits an archive records for a file: archive, plus read-only.
uint32_t FileAttributesOf(const TSysFileInfo& info) {
  uint32_t a = 0x20;
  if (!info.Writable) a |= 0x01;
  return a;
}

bool IsAscii(WideStringView s) {
  for (WideChar c : s)
    if (c >= 128) return false;
  return true;
}

bool HasImageExtension(const WideString& path) {
  size_t dot = path.rfind(u'.');
  if (dot == WideString::npos) return false;
  WideString ext = AsciiLowerW(path.substr(dot));
  return ext == u".jpg" || ext == u".jpeg" || ext == u".png";
}

// Used to tell UTF-8 names from code page names, so one bad byte is enough to say no. The lead
// byte gives the number of bytes that must follow, each with the top bits 10.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // C0 and C1 could only start overlong forms of ASCII. The length test catches a sequence cut
    // off by the end: a two-byte lead at index 4 of 5 bytes gives 4 + 1 >= 5. For a single byte
    // the added 1 keeps the test from firing.
    if (more < 0 || (more == 1 && c < 0xC2) || i + more >= s.size() + (more == 0)) return false;
    for (int k = 1; k <= more; k++)
      if ((static_cast<uint8_t>(s[i + k]) >> 6) != 2) return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

// Entry names carry the UTF-8 flag, or else are in the OEM code page, except that archivers on
// Unix hosts write the bytes of the file name as they are (UTF-8) without the flag.
WideString DecodeEntryName(const std::string& raw, uint16_t flags, uint8_t host) {
  if (flags & 0x0800) return Utf8ToWide(raw);
  if ((host == 3 || host == 19) && IsValidUtf8(raw)) return Utf8ToWide(raw);
  return CodePageToWide(raw, 437);
}

}  // namespace

// Expects forward slashes, so backslashes must be replaced before the call. Only a whole component
// of two dots is refused: "a/../b" fails, "a..b/c" passes.
bool IsSafeEntryName(const WideString& name) {
  if (name.empty() || name[0] == u'/') return false;
  if (name.size() >= 2 && name[1] == u':') return false;  // a drive letter
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find(u'/', start);
    if (end == WideString::npos) end = name.size();
    if (name.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return name.find(u'\0') == WideString::npos;
}

// Pass 0 for the first block and the previous result for each further one; the outcome equals one
// call over all the bytes.
uint32_t CRC32(uint32_t crc, const void* data, size_t length) {
  // zlib's routine is the archive checksum, and much faster than a byte table.
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

// ---------------------------------------------------------------------------------------------
// TZipFile

struct TZipFile::TDeflateState {
  // zlib keeps a pointer back to this structure, so it must not move after deflateInit2; holding
  // the state on the heap keeps its address fixed. active is set only after a successful start, so
  // the destructor ends only streams that were begun.
  z_stream z{};
  bool active = false;
  ~TDeflateState() {
    if (active) deflateEnd(&z);
  }
};

// Names are compared without case, because "A.txt" and "a.txt" would overwrite each other when
// unpacked on a file system that ignores case. The output buffer has its final size from here on.
TZipFile::TZipFile() : directory_(std::make_unique<TMemory>()), deflate_(std::make_unique<TDeflateState>()) {
  names_.SetCaseSensitive(false);
  output_.resize(kBlockSize);
}

TZipFile::~TZipFile() { Discard(); }

// Drops the file stream without a commit. A borrowed stream is only forgotten, not closed. With
// out_ at null AddFile, AddData and Close return false.
void TZipFile::Discard() {
  file_.reset();
  out_ = nullptr;
}

bool TZipFile::Open(const WideString& path) {
  Discard();
  path_ = path;
  names_.Clear();
  directory_->SetSize(0);
  count_ = 0;
  failed_ = false;
  // A new archive is built beside the old one and put in its place at the end, so that a failed
  // save never leaves a broken archive in place of a good one.
  try {
    file_ = std::make_unique<TAtomicFileStream>(WideToUtf8(path));
  } catch (const Exception&) {
    // out_ is still null from Discard, so a failed Open leaves the object closed.
    return false;
  }
  out_ = file_.get();
  return true;
}

// The stream stays the caller's and must outlive the writing. It must also be able to seek, since
// EndEntry goes back to fill in the header.
bool TZipFile::Open(TStream& out) {
  Discard();
  path_.clear();
  names_.Clear();
  directory_->SetSize(0);
  count_ = 0;
  failed_ = false;
  out_ = &out;
  return true;
}

// Puts a number before the extension until the name is free: a second "a.txt" becomes "a (2).txt",
// a third "a (3).txt".
WideString TZipFile::UniqueName(const WideString& entryName) const {
  if (names_.IndexOf(entryName) < 0) return entryName;
  size_t dot = entryName.rfind(u'.');
  size_t slash = entryName.rfind(u'/');
  // A dot in a folder name is no extension: "v1.2/readme" becomes "v1.2/readme (2)", not "v1
  // (2).2/readme".
  if (dot != WideString::npos && slash != WideString::npos && dot < slash) dot = WideString::npos;
  WideString base = dot == WideString::npos ? entryName : entryName.substr(0, dot);
  WideString ext = dot == WideString::npos ? WideString() : entryName.substr(dot);
  for (int n = 2;; n++) {
    WideString name = FormatW(u"%s (%d)%s", {TFormatArg(base), TFormatArg(n), TFormatArg(ext)});
    if (names_.IndexOf(name) < 0) return name;
  }
}

// Writes the local header with CRC and sizes still 0 and prepares the matching central record in
// record_, which EndEntry completes. Needs an open archive. On false the callers mark the archive
// as failed.
bool TZipFile::BeginEntry(const WideString& entryName, uint16_t dosTime, uint16_t dosDate, uint32_t attributes) {
  std::string name;
  uint16_t flags = 0;
  if (IsAscii(entryName)) {
    name = WideToAscii(entryName);
  } else {
    name = WideToUtf8(entryName);
    // Flag bit 11 tells readers that the name is UTF-8; ASCII names are the same either way and go
    // without it.
    flags |= 0x0800;
  }
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  // Taken over once, so that a change of Store in the middle of an entry cannot mix the two
  // methods.
  entryStored_ = Store;
  // The flag value for maximum compression, matching level 9 below.
  if (!entryStored_) flags |= 2;
  localOffset_ = out_->GetPosition();
  if (localOffset_ > 0xFFFFFFFFLL) return false;  // no ZIP64

  record_.assign(kCentralHeaderSize + name.size(), 0);
  uint8_t* r = record_.data();
  PutLE32(r, kCentralSig);
  // Version 2.0; its high byte 0 names the DOS host, which fits the DOS attribute bits stored at
  // offset 38.
  PutLE16(r + 4, 20);
  PutLE16(r + 6, 20);
  PutLE16(r + 8, flags);
  PutLE16(r + 10, entryStored_ ? 0 : 8);
  PutLE16(r + 12, dosTime);
  PutLE16(r + 14, dosDate);
  PutLE16(r + 28, static_cast<uint16_t>(name.size()));
  PutLE32(r + 38, attributes);
  PutLE32(r + 42, static_cast<uint32_t>(localOffset_));
  memcpy(r + kCentralHeaderSize, name.data(), name.size());

  uint8_t local[kLocalHeaderSize];
  memset(local, 0, sizeof local);
  PutLE32(local, kLocalSig);
  PutLE16(local + 4, 20);
  PutLE16(local + 6, flags);
  PutLE16(local + 8, entryStored_ ? 0 : 8);
  PutLE16(local + 10, dosTime);
  PutLE16(local + 12, dosDate);
  PutLE16(local + 26, static_cast<uint16_t>(name.size()));
  if (out_->Write(local, sizeof local) != static_cast<int64_t>(sizeof local) ||
      out_->Write(name.data(), static_cast<int64_t>(name.size())) != static_cast<int64_t>(name.size())) {
    failed_ = true;
    Abort();
  }

  crc_ = 0;
  totalIn_ = totalOut_ = 0;
  pending_ = 0;
  if (!entryStored_) {
    // The fresh state also frees a stream that a failed entry may have left behind.
    deflate_ = std::make_unique<TDeflateState>();
    // Negative window bits make zlib write raw deflate data without its own header and checksum,
    // as ZIP requires.
    if (deflateInit2(&deflate_->z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    deflate_->active = true;
  }
  return true;
}

// The only place where compressed bytes reach the stream, so totalOut_ is counted here. An empty
// buffer is a success.
bool TZipFile::FlushOutput() {
  if (pending_ == 0) return true;
  bool ok = out_->Write(output_.data(), static_cast<int64_t>(pending_)) == static_cast<int64_t>(pending_);
  totalOut_ += pending_;
  pending_ = 0;
  return ok;
}

// Can be called many times for one entry. CRC and totalIn_ count the plain bytes; stored data goes
// straight to the stream, deflated data gathers in output_.
bool TZipFile::FeedEntry(const uint8_t* data, size_t size) {
  crc_ = CRC32(crc_, data, size);
  totalIn_ += size;
  if (entryStored_) {
    totalOut_ += size;
    return out_->Write(data, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
  }
  z_stream& z = deflate_->z;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  while (z.avail_in > 0) {
    // Output left from the previous call is kept and continued. The buffer is flushed as soon as
    // it is full, so there is always room here and deflate can make progress.
    z.next_out = output_.data() + pending_;
    z.avail_out = static_cast<uInt>(output_.size() - pending_);
    if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) return false;
    pending_ = output_.size() - z.avail_out;
    if (pending_ == output_.size() && !FlushOutput()) return false;
  }
  return true;
}

bool TZipFile::EndEntry() {
  bool ok = true;
  if (!entryStored_) {
    z_stream& z = deflate_->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    // Z_FINISH must be repeated until zlib reports the end of the stream; Z_OK and Z_BUF_ERROR
    // only mean that the buffer ran out of room, so it is emptied and the call made again.
    for (;;) {
      z.next_out = output_.data() + pending_;
      z.avail_out = static_cast<uInt>(output_.size() - pending_);
      int rc = deflate(&z, Z_FINISH);
      pending_ = output_.size() - z.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        ok = false;
        break;
      }
      if (!FlushOutput()) {
        ok = false;
        break;
      }
    }
    if (!FlushOutput()) ok = false;
    deflate_ = std::make_unique<TDeflateState>();
  }
  if (totalIn_ > 0xFFFFFFFFu || totalOut_ > 0xFFFFFFFFu) ok = false;  // no ZIP64
  if (!ok) return false;
  // CRC, packed size and plain size stand side by side in both headers, at 16 in the central
  // record and at 14 in the local one, so the same 12 bytes serve for both.
  PutLE32(record_.data() + 16, crc_);
  PutLE32(record_.data() + 20, static_cast<uint32_t>(totalOut_));
  PutLE32(record_.data() + 24, static_cast<uint32_t>(totalIn_));
  // Added only after the checks above, so an entry that failed them is missing from the directory.
  directory_->Append(record_.data(), static_cast<int32_t>(record_.size()));
  uint8_t sizes[12];
  memcpy(sizes, record_.data() + 16, 12);
  int64_t end = out_->GetPosition();
  out_->Seek(localOffset_ + 14, soBeginning);
  ok = out_->Write(sizes, 12) == 12;
  // Back to the end of the data; otherwise the next entry would overwrite this one.
  out_->Seek(end, soBeginning);
  if (ok) count_++;
  return ok;
}

// The file is opened even when its contents come from PendingZipEntry, since its time and
// attributes are still needed. Any failure sets failed_, after which Close refuses the whole
// archive.
bool TZipFile::AddFile(const WideString& sourcePath, const WideString& entryName) {
  if (!out_) return false;
  std::string src = WideToUtf8(sourcePath);
  std::unique_ptr<TFileStream> in;
  TSysFileInfo info;
  try {
    in = std::make_unique<TFileStream>(src, fmOpenRead | fmShareDenyNone);
    if (!SysFileInfoOf(in->Handle(), info)) throw EFOpenError(src);
  } catch (const Exception&) {
    ShowErrorFmtW(Msg(SCannotOpenFile), sourcePath);
    failed_ = true;
    return false;
  }
  uint16_t dosTime, dosDate;
  ToDosDateTime(info.Modified, dosTime, dosDate);
  WideString name = UniqueName(entryName);

  bool pending = PendingZipEntry.Active && PendingZipEntry.Path == sourcePath;
  uint64_t size = pending ? PendingZipEntry.Data.size() : static_cast<uint64_t>(info.Size);
  if (ZipShowProgress) BeginProgress(static_cast<int64_t>(size), FormatMsgW(SZippingFile, {TFormatArg(sourcePath)}));
  bool ok = BeginEntry(name, dosTime, dosDate, FileAttributesOf(info));
  if (ok) {
    if (pending) {
      ok = FeedEntry(reinterpret_cast<const uint8_t*>(PendingZipEntry.Data.data()), PendingZipEntry.Data.size());
      PendingZipEntry.Clear();
    } else {
      std::vector<uint8_t> block(kBlockSize);
      uint64_t done = 0;
      // Reads just the size measured at the start, so a file that grows meanwhile is cut there,
      // and one that shrinks fails on a short read.
      while (ok && done < size) {
        int64_t want = static_cast<int64_t>(std::min<uint64_t>(kBlockSize, size - done));
        int64_t got = in->Read(block.data(), want);
        if (got != want) {
          ok = false;  // the file shrank or could not be read
          break;
        }
        ok = FeedEntry(block.data(), static_cast<size_t>(got));
        done += static_cast<uint64_t>(got);
      }
    }
    if (!EndEntry()) ok = false;
  }
  if (ok)
    names_.Add(name);
  else
    failed_ = true;
  if (ZipShowProgress) EndProgress();
  return ok;
}

// For contents without a source file: the entry gets the current time and the archive attribute.
bool TZipFile::AddData(const void* data, size_t size, const WideString& entryName) {
  if (!out_) return false;
  uint16_t dosTime, dosDate;
  ToDosDateTime(time(nullptr), dosTime, dosDate);
  WideString name = UniqueName(entryName);
  bool ok = BeginEntry(name, dosTime, dosDate, 0x20);
  if (ok) ok = FeedEntry(static_cast<const uint8_t*>(data), size);
  if (ok) ok = EndEntry();
  if (ok)
    names_.Add(name);
  else
    failed_ = true;
  return ok;
}

// Appends the central directory and the end record, then commits. It lets go of the stream
// whatever the outcome, so a second Close returns false.
bool TZipFile::Close() {
  if (!out_) return false;
  // The end record has 16 bits for the count, hence at most 65,535 entries.
  bool ok = !failed_ && count_ <= 0xFFFF;
  if (ok) {
    // Must be read before the directory is written, because the end record points to its first
    // byte.
    int64_t cdOffset = out_->GetPosition();
    uint8_t end[kEndRecordSize];
    memset(end, 0, sizeof end);
    PutLE32(end, kEndSig);
    PutLE16(end + 8, static_cast<uint16_t>(count_));
    PutLE16(end + 10, static_cast<uint16_t>(count_));
    PutLE32(end + 12, static_cast<uint32_t>(directory_->Size));
    PutLE32(end + 16, static_cast<uint32_t>(cdOffset));
    ok = cdOffset <= 0xFFFFFFFFLL && out_->Write(directory_->Data, directory_->Size) == directory_->Size &&
         out_->Write(end, sizeof end) == static_cast<int64_t>(sizeof end);
    if (ok) {
      try {
        if (file_) file_->Commit();  // a borrowed stream is its owner's to put in place
      } catch (const Exception&) {
        ok = false;
      }
    }
  }
  Discard();
  return ok;
}

namespace {

// The regular files of a folder tree (links are not followed); false when a folder of it cannot
// be listed.
bool CollectRegularFiles(const std::string& folder, std::vector<std::string>& paths) {
  // Files come first and subfolders are walked after the listing; the order is not sorted here,
  // ZipFolderInto does that. The paths keep the folder in front.
  TSysDirectory dir(folder);
  if (!dir.IsOpen()) return false;
  std::vector<std::string> subs;
  TSysDirEntry e;
  while (dir.Next(e)) {
    if (e.Kind == TSysEntryKind::File)
      paths.push_back(folder + "/" + e.Name);
    else if (e.Kind == TSysEntryKind::Folder)
      subs.push_back(folder + "/" + e.Name);
  }
  for (const auto& sub : subs)
    if (!CollectRegularFiles(sub, paths)) return false;
  return true;
}

}  // namespace

namespace {

// Declared ahead because both forms of ZipFolder call it before its definition.
bool ZipFolderInto(TZipFile& zip, const WideString& folder);

}  // namespace

bool ZipFolder(const WideString& folder, const WideString& archivePath) {
  TZipFile zip;
  if (!zip.Open(archivePath)) return false;
  return ZipFolderInto(zip, folder);
}

bool ZipFolder(const WideString& folder, TStream& out) {
  TZipFile zip;
  // Opening on a stream always succeeds, so there is no result to check.
  zip.Open(out);
  return ZipFolderInto(zip, folder);
}

namespace {

// Packs the tree into an archive that is already open and finishes it: Close on success, Cancel
// after a failure or an exception.
bool ZipFolderInto(TZipFile& zip, const WideString& folder) {
  bool ok = true;
  try {
    if (!ZipMimeType.empty()) {
      // OpenDocument and EPUB want this entry first and uncompressed, so that the type can be read
      // at a fixed place. Store goes back to false for the files that follow.
      zip.Store = true;
      ok = zip.AddData(ZipMimeType.data(), ZipMimeType.size(), u"mimetype");
      zip.Store = false;
    }
    std::string root = WideToUtf8(folder);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::vector<std::string> paths;
    if (ok && !CollectRegularFiles(root, paths)) ok = false;
    // Directory listings come in no fixed order; sorting by bytes gives the same entry order for
    // the same tree.
    std::sort(paths.begin(), paths.end());
    for (size_t i = 0; ok && i < paths.size(); i++) {
      WideString found = Utf8ToWide(paths[i]);
      WideString source = found;
      for (size_t k = 0; k < ZipSourceMap.Found.size() && k < ZipSourceMap.Replacement.size(); k++)
        if (ZipSourceMap.Found[k] == found) {
          source = ZipSourceMap.Replacement[k];
          break;
        }
      zip.Store = ZipStoreImages && HasImageExtension(found);
      // Cuts the root and its slash: "/tmp/doc/word/a.xml" under "/tmp/doc" becomes "word/a.xml".
      // This relies on the trailing slashes having been removed from root above.
      WideString entry = Utf8ToWide(paths[i].substr(root.size() + 1));
      ok = zip.AddFile(source, entry);
    }
  } catch (const Exception&) {
    ok = false;
  }
  // An archive that could not be finished is a failed save, whatever the entries did.
  if (!ok)
    zip.Cancel();
  else if (!zip.Close())
    ok = false;
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TUnpackedZip

TUnpackedZip::TUnpackedZip(int fileHandle, const WideString& prefix)
    : view_(std::make_unique<TSysFileView>(fileHandle)) {
  // The entries point into the mapped view, which lives as long as this object.
  ReadDirectory(view_->Data(), view_->Size(), prefix);
}

// The block is not copied: entries point into it, so the caller must keep it in place while
// entries are read.
TUnpackedZip::TUnpackedZip(const uint8_t* data, size_t size, const WideString& prefix) {
  ReadDirectory(data, size, prefix);
}

// Checks each offset against the block before reading through it; sums are made in 64 bits so that
// 32-bit fields cannot wrap. A missing or misplaced end record leaves the list empty, while a bad
// directory record ends the loop and keeps the entries before it.
void TUnpackedZip::ReadDirectory(const uint8_t* base, size_t size, const WideString& prefix) {
  SetCaseSensitive(false);
  if (!base) return;
  if (size < kLocalHeaderSize + kEndRecordSize || GetLE32(base) != kLocalSig) return;

  // The end record: the last one in the file whose comment reaches exactly to the end.
  size_t endPos = SIZE_MAX;
  // The comment length has 16 bits, so the end record starts at most 65,535 bytes before its
  // latest possible place.
  size_t lowest = size - kEndRecordSize > 0xFFFF ? size - kEndRecordSize - 0xFFFF : 0;
  // The test lowers p before the body runs: for 100 bytes p starts at 79 and the first place tried
  // is 78, where a record of 22 bytes ends exactly at 100.
  for (size_t p = size - kEndRecordSize + 1; p-- > lowest;) {
    if (GetLE32(base + p) == kEndSig && p + kEndRecordSize + GetLE16(base + p + 20) == size) {
      endPos = p;
      break;
    }
  }
  if (endPos == SIZE_MAX) return;
  uint32_t total = GetLE16(base + endPos + 10);
  uint64_t cdSize = GetLE32(base + endPos + 12);
  uint64_t cdOffset = GetLE32(base + endPos + 16);
  if (cdOffset + cdSize > endPos) return;

  struct TSpan {
    uint64_t start, end;
  };
  std::vector<TSpan> spans;
  std::vector<std::pair<WideString, int>> items;
  uint64_t pos = cdOffset;
  const uint64_t cdEnd = cdOffset + cdSize;
  for (uint32_t i = 0; i < total; i++) {
    if (pos + kCentralHeaderSize > cdEnd) break;
    const uint8_t* c = base + pos;
    if (GetLE32(c) != kCentralSig) break;
    uint16_t flags = GetLE16(c + 8);
    uint16_t method = GetLE16(c + 10);
    // Bit 0 marks encryption; methods other than stored (0) and deflate (8) cannot be unpacked
    // here.
    if ((flags & 1) || (method != 0 && method != 8)) break;
    uint64_t next = pos + kCentralHeaderSize + GetLE16(c + 28) + GetLE16(c + 30) + GetLE16(c + 32);
    if (next > cdEnd) break;
    uint64_t local = GetLE32(c + 42);
    if (local + kLocalHeaderSize > cdOffset) break;
    const uint8_t* l = base + local;
    if (GetLE32(l) != kLocalSig) break;
    uint16_t nameLen = GetLE16(l + 26);
    // The local header has its own name and extra lengths, and the extra part may differ from the
    // central one, so the start of the data is worked out from here.
    uint64_t data = local + kLocalHeaderSize + nameLen + GetLE16(l + 28);
    TZipEntry e;
    // Sizes and CRC come from the central record, since archivers that write without seeking leave
    // them 0 in the local header.
    e.CompressedSize = GetLE32(c + 20);
    e.Size = GetLE32(c + 24);
    e.Crc = GetLE32(c + 16);
    e.Deflated = method == 8;
    if (data + e.CompressedSize > cdOffset) break;
    if (!e.Deflated && e.CompressedSize != e.Size) break;
    e.Data = base + data;
    // Recorded before the name is looked at, so folders and skipped names take part in the overlap
    // test as well.
    spans.push_back({local, data + e.CompressedSize});
    pos = next;

    std::string raw(reinterpret_cast<const char*>(l + kLocalHeaderSize), nameLen);
    WideString name = DecodeEntryName(raw, flags, c[5]);
    std::replace(name.begin(), name.end(), u'\\', u'/');
    if (name.empty() || name.back() == u'/') continue;  // a folder
    if (!IsSafeEntryName(name)) continue;               // would leave the target folder
    // The list holds the index in entries_, not a pointer, as the vector may still move while it
    // grows.
    entries_.push_back(e);
    items.emplace_back(prefix + name, static_cast<int>(entries_.size() - 1));
  }

  // Entries that share bytes are the mark of an archive built to expand without end.
  std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.start < b.start; });
  // After sorting by start it is enough to compare neighbours. Spans 0 to 100 and 100 to 200 pass;
  // 0 to 100 and 60 to 200 overlap, and the archive ends up with no entries at all.
  for (size_t i = 1; i < spans.size(); i++)
    if (spans[i].start < spans[i - 1].end) {
      entries_.clear();
      return;
    }
  for (auto& it : items) AddObject(it.first, it.second);
  SetSorted(true);
}

TUnpackedZip::~TUnpackedZip() = default;

// The key is the prefix plus the entry name, without regard to case. The pointer refers to an
// element of entries_; null means there is no such entry.
const TZipEntry* TUnpackedZip::FindEntry(const WideString& key) const {
  int index;
  if (!Find(key, index)) return nullptr;
  return &entries_[static_cast<size_t>(GetObject(index))];
}

bool TUnpackedZip::Inflate(TZipEntry& entry, std::string& out) {
  out.clear();
  if (entry.Size > ZipMaxEntrySize || inflated_ + entry.Size > ZipMaxArchiveInflate) return false;
  // A declared size that deflate could not reach is refused before any work: 10 packed bytes can
  // give at most 10,320.
  if (entry.Deflated && entry.Size > entry.CompressedSize * kMaxDeflateRatio) return false;
  // Counted by declared size before unpacking, so failed attempts and repeated reads use up the
  // allowance too.
  inflated_ += entry.Size;
  if (!entry.Deflated) {
    out.assign(reinterpret_cast<const char*>(entry.Data), entry.Size);
  } else {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(entry.Data);
    z.avail_in = entry.CompressedSize;
    // The buffer grows with the data, never past the declared size: a size that the data does not
    // bear out costs nothing.
    size_t have = 0;
    int rc;
    do {
      // For 200,000 bytes the buffer goes 65,536, 131,072, 200,000. Once it is full at the
      // declared size, surplus data finds no room, inflate stops making progress and the loop ends
      // without Z_STREAM_END.
      if (have == out.size() && out.size() < entry.Size)
        out.resize(std::min<size_t>(entry.Size, std::max<size_t>(4 * kBlockSize, 2 * out.size())));
      z.next_out = reinterpret_cast<Bytef*>(out.data()) + have;
      z.avail_out = static_cast<uInt>(out.size() - have);
      rc = inflate(&z, Z_NO_FLUSH);
      have = out.size() - z.avail_out;
    } while (rc == Z_OK);
    inflateEnd(&z);
    // Both are needed: the stream must reach its own end and give exactly the declared number of
    // bytes.
    if (rc != Z_STREAM_END || have != entry.Size) return false;
  }
  return CRC32(0, out.data(), out.size()) == entry.Crc;
}

// data is filled only after size and CRC have matched; on failure it is empty.
bool TUnpackedZip::ReadEntry(const WideString& key, std::string& data) {
  data.clear();
  const TZipEntry* found = FindEntry(key);
  if (!found) return false;
  TZipEntry& e = const_cast<TZipEntry&>(*found);
  std::string buf;
  // An empty entry is checked too: data or a CRC behind a size of 0 mark a damaged entry.
  if (!Inflate(e, buf)) return false;
  data = std::move(buf);
  return true;
}

// Unpacks all the keys before the batch is committed, each key serving as the path of its file.
// Entries already extracted are skipped; an unknown key or damaged data makes the call return
// before the commit.
bool TUnpackedZip::ExtractFiles(const std::vector<WideString>& keys) {
  TAtomicWriteBatch batch;
  std::vector<TZipEntry*> done;
  try {
    for (const WideString& key : keys) {
      const TZipEntry* found = FindEntry(key);
      if (!found) return false;
      TZipEntry& e = const_cast<TZipEntry&>(*found);
      if (e.Extracted) continue;
      std::string data;
      if (!Inflate(e, data)) return false;
      std::string target = WideToUtf8(key);
      size_t slash = target.rfind('/');
      // A slash at position 0 means the file sits in the root, where no folder has to be made.
      if (slash != std::string::npos && slash > 0 && !SysForceDirectories(target.substr(0, slash))) return false;
      batch.Add(target, data.data(), data.size());
      done.push_back(&e);
    }
    batch.Commit();
  } catch (const std::exception&) {
    return false;
  }
  // Marked only after the commit; done earlier, a failed batch would make later calls skip files
  // that were never written.
  for (TZipEntry* e : done) e->Extracted = true;
  return true;
}

// With an empty destination the key is the path, and a repeated call returns true without writing.
// With a destination the file is written each time.
bool TUnpackedZip::ExtractFile(const WideString& key, const WideString& destination) {
  const TZipEntry* found = FindEntry(key);
  if (!found) return false;
  TZipEntry& e = const_cast<TZipEntry&>(*found);
  if (destination.empty() && e.Extracted) return true;
  std::string target = WideToUtf8(destination.empty() ? key : destination);
  std::string data;
  if (!Inflate(e, data)) return false;
  try {
    size_t slash = target.rfind('/');
    if (slash != std::string::npos && slash > 0 && !SysForceDirectories(target.substr(0, slash))) return false;
    WriteFileAtomic(target, data.data(), data.size());
  } catch (const std::exception&) {
    return false;
  }
  // A copy written elsewhere does not count, since the file under the key's own path may still be
  // missing.
  if (destination.empty()) e.Extracted = true;
  return true;
}
