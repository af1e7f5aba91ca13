#include "files/PictureLinks.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "files/DocLoad.h"
#include "files/ReadContext.h"
#include "files/rtf/RtfReader.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/Download.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ServicesStandIn.h"
#include "foundation/Urls.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int32_t kIncludePictureType = 67;
// LoadSave Flags: linked pictures on the web may be downloaded.
constexpr uint32_t kDownloadLinkedPictures = 1u << 9;
constexpr int32_t kPictureDownloadSeconds = 300;

// The first argument of a field code after its keyword that is not a switch.
WideString FieldSource(const WideString& code) {
  for (const WideString& token : TokenizeFieldCode(code))
    if (token.empty() || token[0] != u'\\') return token;
  return {};
}

bool UnderSystemFolder(const std::string& path) {
  for (const char* folder : {"/proc", "/sys", "/dev"}) {
    const size_t len = strlen(folder);
    if (path.compare(0, len, folder) == 0 && (path.size() == len || path[len] == '/')) return true;
  }
  return false;
}

// The bytes of a local picture file: the path with its links resolved must name a regular file
// outside the system folders, no larger than a picture may be. Devices and pipes are never
// opened for reading (and never waited on).
bool ReadLocalPicture(const std::string& path, std::string& bytes) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return false;
  const std::string resolved(real);
  free(real);
  if (UnderSystemFolder(resolved)) return false;
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kRtfPictureLimit) return false;
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kRtfPictureLimit;
  bytes.clear();
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    ok = done > 0;
  }
  ::close(fd);
  return ok;
}

bool WriteNewFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(put);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

// A new shape of the document with the picture of the bytes (a private copy of them); nil when
// they are no picture.
TShape* ShapeFromBytes(TDoc& doc, const std::string& bytes) {
  WideString temp;
  try {
    temp = CreateTempFile(u".tmp");
  } catch (const std::exception&) {
    return nullptr;
  }
  const std::string path = WideToUtf8(temp);
  TShape* shape = nullptr;
  if (WriteNewFile(path, bytes)) shape = doc.ShapeFromPictureFile(temp, 7, 1);
  // A picture that took the file itself as its data owns it from now on.
  if (shape && shape->Picture && shape->Picture->FileName == temp && shape->Picture->HasData())
    shape->Picture->OwnsFile = true;
  else
    ::unlink(path.c_str());
  return shape;
}

// The host and path of a web address, or false.
bool SplitWebAddress(const TUrlParts& parts, std::string& host, std::string& path) {
  std::string rest = WideToUtf8(parts.Path);
  if (rest.compare(0, 2, "//") != 0) return false;
  rest.erase(0, 2);
  const size_t slash = rest.find('/');
  host = rest.substr(0, slash);
  path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  if (!parts.Query.empty()) path += "?" + WideToUtf8(parts.Query);
  return !host.empty();
}

// Puts the new picture where the field shows its result: in place of the shape there, else in
// place of the character there; false when the field shows neither.
bool PlacePicture(TDoc& doc, const TTextPos& at, const TTextPos& end, TShape* shape) {
  if (at.Par < 0 || at.Par >= doc.ParCount() || CompareTextPos(at, end) >= 0) return false;
  TPar& par = *doc.Par(at.Par);
  if (at.Offset >= par.Length) return false;
  const int32_t b = par.PosToByte(at.Offset);
  if (TShape* old = doc.GetInlineObjectAt(at.Par, at.Offset)) {
    SetInlineCodeValue(par.Text, b, static_cast<int32_t>(shape->Handle));
    doc.Graphics->Remove(old);
    delete old;
  } else {
    if (b + 2 > par.Text.Size || GetLE16(par.Text.Data + b) == 0) return false;
    par.Text.Delete(b, 2);
    InsertInlineCode(par.Text, b, icShape, static_cast<int32_t>(shape->Handle));
  }
  par.TextChanged();
  doc.FieldsChanged();
  return true;
}

}  // namespace

bool ReadLocalPictureFile(const std::string& path, std::string& bytes) { return ReadLocalPicture(path, bytes); }

TShape* ShapeFromPictureBytes(TDoc& doc, const std::string& bytes) { return ShapeFromBytes(doc, bytes); }

bool IsQuietLoad(const TDocReadContext& ctx) {
  const TDoc* doc = ctx.Doc;
  return LoadsAreQuiet() || !doc || doc->Quiet || doc->PasteTarget || !ctx.Options || ctx.Options->Kind != 0 ||
         (DocOpenFlags() & (kDocOpenTemplate | kDocOpenForPasting));
}

bool IsRuleLikePicture(TShape& shape) {
  if (!shape.Picture || shape.Picture->Kind == pkUnknown) return false;
  std::unique_ptr<TBitmap> bitmap;
  try {
    bitmap = shape.Picture->RenderBitmap();
  } catch (const std::exception&) {
    return false;
  }
  shape.Picture->UnloadIfMemoryHigh();
  if (!bitmap) return false;
  bitmap->SetPixelFormat(pf24bit);
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  for (int32_t y = 0; y < h; ++y) {
    if (y >= h / 3 && y <= 2 * h / 3) continue;
    const uint8_t* row = bitmap->ScanLine(y);
    for (int32_t i = 0; i < w * 3; ++i)
      if (row[i] != 0xFF) return false;
  }
  return true;
}

void ResolvePictureLinks(TDocReadContext& ctx) {
  TDoc* doc = ctx.Doc;
  if (!doc || !doc->Fields || !doc->FieldList) return;
  // Documents without links are left exactly as read.
  bool any = false;
  for (int32_t i = 0; i < doc->Fields->Count && !any; ++i) {
    const TField* f = doc->Fields->Get<TField>(i);
    any = f && f->Kind == fkField && f->Type == kIncludePictureType;
  }
  if (!any) return;
  doc->UpdateFieldIndex();
  std::vector<TField*> links;
  for (int32_t i = doc->FieldList->Count - 1; i >= 0; --i) {
    TField* f = doc->FieldList->Get<TField>(i);
    if (f && f->Kind == fkField && f->Type == kIncludePictureType) links.push_back(f);
  }
  if (links.empty()) return;

  // A field whose result is a real picture keeps it; reading nothing.
  std::vector<TField*> unresolved;
  for (TField* f : links) {
    TTextRange r;
    if (!doc->CopyFieldRange(f, r)) continue;
    TShape* shape = doc->GetInlineObjectAt(r.Start.Pos.Par, r.Start.Pos.Offset);
    if (shape && !IsRuleLikePicture(*shape))
      doc->RemoveField(f);
    else
      unresolved.push_back(f);
  }
  if (unresolved.empty() || IsQuietLoad(ctx)) return;
  const std::string question =
      FormatMsg(SLinkedPicturesQuestion, {static_cast<int32_t>(unresolved.size())});
  if (ShowMessageDlg(question, mkConfirmation, mbYes | mbNo) != mrYes) return;

  const bool downloads = LoadSaveOptions.Flags & kDownloadLinkedPictures;
  std::string folder;
  if (ctx.Options && !ctx.Options->Path.empty()) {
    folder = WideToUtf8(ctx.Options->Path);
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
  }
  // Each address once per load: its downloaded file, or empty when the download failed. A
  // download takes no more than a picture may have and a few minutes; Esc on the load's progress
  // stops it and the downloads after it.
  std::map<std::string, std::string> fetched;
  TDownloadLimits limits;
  limits.MaxBytes = kRtfPictureLimit;
  limits.TimeLimitSeconds = kPictureDownloadSeconds;
  limits.Cancelled = [] { return ProgressStopRequest().load(); };
  for (TField* f : unresolved) {
    doc->UpdateFieldIndex();
    const WideString source = FieldSource(f->Code);
    if (source.empty()) continue;
    f->Code = u"INCLUDEPICTURE \"" + EscapeFieldArg(source) + u"\"";
    const TUrlParts parts = SplitUrl(source);
    std::string bytes;
    bool read = false;
    if (parts.Scheme == u"http" || parts.Scheme == u"https") {
      if (!downloads || ProgressStopRequest()) continue;
      const std::string address = WideToUtf8(source);
      auto it = fetched.find(address);
      if (it == fetched.end()) {
        std::string file, host, path;
        if (SplitWebAddress(parts, host, path)) {
          try {
            file = WideToUtf8(CreateTempFile(u".tmp"));
          } catch (const std::exception&) {
            file.clear();
          }
          if (!file.empty() && !DownloadFile("https", host, path, Utf8ToWide(file), nullptr, doSilent, limits)) {
            ::unlink(file.c_str());
            file.clear();
          }
        }
        it = fetched.emplace(address, file).first;
      }
      read = !it->second.empty() && ReadLocalPicture(it->second, bytes);
    } else if (parts.Scheme.empty() || parts.Scheme == u"file") {
      std::string path = WideToUtf8(parts.Scheme.empty() ? source : parts.Path);
      if (parts.Scheme == u"file") {
        // "file:///a/b" and "file:/a/b" name /a/b; "file://host/..." is no local file.
        if (path.compare(0, 3, "///") == 0)
          path.erase(0, 2);
        else if (path.compare(0, 2, "//") == 0)
          continue;
      }
      if (path.empty()) continue;
      // A relative path is the document's neighbour, never the program's working folder's.
      if (path[0] != '/') {
        if (folder.empty()) continue;
        path = folder + path;
      }
      read = ReadLocalPicture(path, bytes);
    }
    // Drive-letter paths and other schemes name nothing here.
    if (!read) continue;
    TTextRange r;
    if (!doc->CopyFieldRange(f, r)) continue;
    TShape* shape = ShapeFromBytes(*doc, bytes);
    if (!shape) continue;
    if (!PlacePicture(*doc, r.Start.Pos, r.End.Pos, shape)) {
      doc->Graphics->Remove(shape);
      delete shape;
      continue;
    }
    doc->UpdateFieldIndex();
    doc->RemoveField(f);
  }
  for (const auto& [address, file] : fetched)
    if (!file.empty()) ::unlink(file.c_str());
}
