/*
 * Builds a PDF as numbered objects in memory and writes them out in one go. The constructor
 * creates catalog, information, page tree, pages and page contents in a fixed order, and
 * references such as page index + 4 rely on those numbers; later calls only append objects.
 * SaveToFile adds resources and annotation arrays, compresses the streams on several threads,
 * gathers the member objects into one object stream and ends with a cross-reference stream. With a
 * password, the keys are derived at construction, strings are encrypted as they are added and
 * streams as they are written.
 */
#include "formats/PdfDoc.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "formats/PdfCrypto.h"
#include "formats/XML.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Fills short passwords up to 32 bytes and is hashed by itself in PdfUserEntry. Readers use the
// same bytes, so changing one makes encrypted files impossible to open.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr const char* kProducerVersion = "5.0.2.3";
// SaveToFile hands its output buffer to the file once it has grown past this many bytes (262144).
constexpr size_t kFlushSize = 0x40000;

std::string Fmt(const char* format, auto... args) {
  char buffer[256];
  int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
}

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[bytes[i] >> 4]);
    s.push_back(digits[bytes[i] & 15]);
  }
  return s;
}

// RC4 of the data with the key, then 19 more times with the key's bytes XORed with 1 .. 19.
void RC4Repeat20(uint8_t* data, size_t length, const uint8_t key[16]) {
  // Pass 0 uses the key unchanged, since XOR with 0 does nothing. Each pass sets its own key
  // first, and the last one is dropped at the end, so no RC4 key is in force after the call.
  for (int i = 0; i < 20; ++i) {
    uint8_t k[16];
    for (int j = 0; j < 16; ++j) k[j] = static_cast<uint8_t>(key[j] ^ i);
    RC4SetKey(k, 16);
    RC4Crypt(data, length);
  }
  RC4Free();
}

// One compressor a thread, reset between streams: a file has a stream a page, and setting up a
// compressor afresh (its window and tables) costs about as much as compressing a page.
class TDeflater {
 public:
  TDeflater() = default;
  ~TDeflater() {
    if (ready_) deflateEnd(&z_);
  }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // The stream as one zlib stream at the default level, as compress2 makes it.
  std::string Pack(const std::string& data) {
    // The first call sets the compressor up and later calls only reset it, also after a failed
    // stream, so nothing carries over from one stream to the next.
    if (!ready_) {
      if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) throw Exception("Cannot compress a PDF stream");
      ready_ = true;
    } else if (deflateReset(&z_) != Z_OK) {
      throw Exception("Cannot compress a PDF stream");
    }
    const uLong bound = deflateBound(&z_, static_cast<uLong>(data.size()));
    // The buffer only grows, so small streams after a large one need no new allocation.
    if (buffer_.size() < bound) buffer_.resize(bound);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z_.avail_in = static_cast<uInt>(data.size());
    z_.next_out = buffer_.data();
    z_.avail_out = static_cast<uInt>(bound);
    // deflateBound guarantees room for the whole result, so a single call must reach the end of
    // the stream; any other outcome is an error.
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw Exception("Cannot compress a PDF stream");
    return std::string(reinterpret_cast<const char*>(buffer_.data()), z_.total_out);
  }

 private:
  z_stream z_{};
  bool ready_ = false;
  std::vector<Bytef> buffer_;
};

std::string Deflate(const std::string& data) {
  // A compressor for each thread lets the workers of PackStreams call this at the same time
  // without a lock.
  thread_local TDeflater deflater;
  return deflater.Pack(data);
}

// The local time and its offset from UTC: sign ("Z", "+" or "-") and "hh:mm" (empty for Z).
struct TLocalStamp {
  struct tm Time{};
  std::string Sign, Offset;
};
TLocalStamp LocalStamp() {
  TLocalStamp s;
  time_t now = time(nullptr);
  localtime_r(&now, &s.Time);
  const long off = s.Time.tm_gmtoff;
  if (off == 0) {
    s.Sign = "Z";
  } else {
    s.Sign = off < 0 ? "-" : "+";
    const long a = off < 0 ? -off : off;
    // The sign is kept apart, so only the magnitude is split: -12600 seconds gives "-" and 12600 /
    // 3600 = 3, 210 % 60 = 30, hence "03:30".
    s.Offset = Fmt("%.2ld:%.2ld", a / 3600, a / 60 % 60);
  }
  return s;
}

// Balanced when, read from the end, ) counts up and ( down, never below zero, ending at zero.
bool Balanced(std::string_view s) {
  int64_t depth = 0;
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] == ')') ++depth;
    else if (s[i] == '(' && --depth < 0) return false;
  }
  return depth == 0;
}

}  // namespace

std::string PdfLiteralString(std::string_view bytes) {
  // Balanced parentheses may stand unescaped in a PDF string: "(a)" is kept as it is, while ")("
  // has equal counts but the wrong order and becomes "\)\(".
  const bool balanced = Balanced(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char c : bytes) {
    switch (c) {
      // A bare carriage return in a literal string is read back as a line feed, which would alter
      // encrypted bytes, so line ends are written as escapes.
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      case '(':
      case ')':
        if (!balanced) out.push_back('\\');
        out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

void PdfPadPassword(std::string_view password, uint8_t out[32]) {
  // Only the first 32 bytes of a password count; a shorter one is completed from the start of the
  // padding, so a password of 5 bytes takes 27 padding bytes and an empty one takes all 32.
  const size_t n = std::min<size_t>(password.size(), 32);
  std::memcpy(out, password.data(), n);
  std::memcpy(out + n, kPadding, 32 - n);
}

// Stores the padded user password encrypted under a key made from the owner password: one MD5 plus
// 50 further rounds, then the 20 RC4 passes. A reader with the owner password can undo this to
// recover the user password.
void PdfOwnerEntry(std::string_view ownerPassword, std::string_view userPassword, uint8_t out[32]) {
  uint8_t padded[32], h[16];
  PdfPadPassword(ownerPassword, padded);
  MD5(padded, 32, h);
  for (int i = 0; i < 50; ++i) MD5(h, 16, h);
  PdfPadPassword(userPassword, out);
  RC4Repeat20(out, 32, h);
}

// Derives the key for the whole document from password, owner entry, permissions and file
// identifier. These must be exactly the values SaveToFile writes, because a reader repeats the
// calculation from the file.
void PdfFileKey(std::string_view userPassword, const uint8_t owner[32], int32_t permissions, const uint8_t fileId[16],
                uint8_t key[16]) {
  uint8_t input[84];
  PdfPadPassword(userPassword, input);
  std::memcpy(input + 32, owner, 32);
  const uint32_t p = static_cast<uint32_t>(permissions);
  // The permissions go in as four bytes, lowest first, whatever the machine's byte order: the
  // input is 32 + 32 + 4 + 16 = 84 bytes.
  for (int i = 0; i < 4; ++i) input[64 + i] = static_cast<uint8_t>(p >> (8 * i));
  std::memcpy(input + 68, fileId, 16);
  MD5(input, sizeof input, key);
  for (int i = 0; i < 50; ++i) MD5(key, 16, key);
}

// Makes the value by which a reader checks the file key, and so the password. Only the first 16
// bytes carry it; the rest is filler up to the fixed 32 bytes and is set to zero.
void PdfUserEntry(const uint8_t fileKey[16], const uint8_t fileId[16], uint8_t out[32]) {
  uint8_t input[48];
  std::memcpy(input, kPadding, 32);
  std::memcpy(input + 32, fileId, 16);
  MD5(input, sizeof input, out);
  RC4Repeat20(out, 16, fileKey);
  std::memset(out + 16, 0, 16);
}

// ---- TPDFObject

void TPDFObject::AddName(std::string_view name) {
  // The name is written without escaping, so callers must pass characters that a PDF name may hold
  // directly.
  Dict += '/';
  Dict += name;
}
void TPDFObject::OpenDict(std::string_view name) {
  AddName(name);
  Dict += "<<";
}
void TPDFObject::CloseDict() { Dict += ">>"; }
void TPDFObject::AddNameValue(std::string_view key, std::string_view value) {
  AddName(key);
  AddName(value);
}
void TPDFObject::AddInteger(std::string_view key, int64_t n) {
  AddName(key);
  Dict += ' ';
  Dict += std::to_string(n);
}
void TPDFObject::AddRef(std::string_view key, int32_t object) {
  AddName(key);
  // The generation is always 0, here and in the object headers and cross-reference entries.
  Dict += Fmt(" %d 0 R", object);
}
void TPDFObject::AddArray(std::string_view key, std::string_view text) {
  AddName(key);
  Dict += '[';
  Dict += text;
  Dict += ']';
}
void TPDFObject::AddDest(std::string_view key, int32_t pageIndex, int32_t y) {
  // Each page converts by its own height, so a destination on a page of another size is right.
  pageIndex = std::clamp(pageIndex, 0, Doc->PageCount - 1);
  const TPDFObject* page = Doc->Page(pageIndex);
  AddName(key);
  Dict += '[';
  // Page i is object i + 4, as the constructor numbers them: the first page is object 4.
  Dict += PdfDestination(pageIndex + 4, Doc->ToPointsY(*page, y)).substr(1);
}

void TPDFObject::AddString(std::string_view key, std::string_view bytes) {
  AddName(key);
  Dict += '(';
  // Encryption comes before escaping, because a reader first undoes the escapes and then decrypts.
  // The object's number enters the key, so a string must be added to the object that will hold it.
  if (IsEncrypted()) {
    std::string data(bytes);
    Doc->EncryptBlocks(*this, data);
    Dict += PdfLiteralString(data);
  } else {
    Dict += PdfLiteralString(bytes);
  }
  Dict += ')';
}

std::string& TPDFObject::StreamData() {
  // The mere presence of Data makes WriteTo emit a stream, even an empty one; objects that are
  // only a dictionary must not call this.
  if (!Data) Data = std::make_unique<std::string>();
  return *Data;
}

bool TPDFObject::IsEncrypted() const {
  // Members are left plain here because the object stream that holds them is encrypted as a whole.
  // An empty password means no encryption throughout.
  return !Doc->Options.Password.empty() && !(Flags & (pofNeverEncrypted | pofMember));
}

// Derives the object's own AES key from the file key, three low bytes of its number, two
// generation bytes and the AES salt: 16 + 3 + 2 + 4 = 25 bytes. An object must therefore keep its
// number once something in it has been encrypted.
void TPDFObject::ObjectKey(uint8_t key[16]) const {
  uint8_t input[25];
  std::memcpy(input, Doc->FileKey, 16);
  input[16] = static_cast<uint8_t>(Number);
  input[17] = static_cast<uint8_t>(Number >> 8);
  input[18] = static_cast<uint8_t>(Number >> 16);
  input[19] = input[20] = 0;
  std::memcpy(input + 21, "sAlT", 4);
  MD5(input, sizeof input, key);
}

void TPDFDoc::EncryptBlocks(TPDFObject& object, std::string& data) const {
  // A random vector first, then the data padded with 1 to 16 bytes holding the pad count.
  uint8_t iv[16];
  // A new vector for each call makes equal texts encrypt differently. It is stored in front, where
  // the reader finds it.
  SecureRandomBytes(iv, 16);
  // Data that already fills its blocks still gets a whole block of padding, so the count can
  // always be read back: 20 bytes get 12 and 32 get 16. With the vector, 20 bytes become 48, or 3
  // blocks.
  const size_t pad = 16 - data.size() % 16;
  data.insert(0, reinterpret_cast<const char*>(iv), 16);
  data.append(pad, static_cast<char>(pad));
  uint8_t key[16];
  object.ObjectKey(key);
  AESEncryptCBC(reinterpret_cast<uint8_t*>(data.data()), static_cast<int32_t>(data.size() / 16), key);
}

void TPDFObject::WriteTo(std::string& out) {
  // A member is written without the obj and endobj lines, as the object stream's table already
  // gives its number and position.
  if (!(Flags & pofMember)) out += Fmt("%d 0 obj\n", Number);
  if (!(Flags & pofRaw)) out += "<<";
  if (Flags & pofObjectStream) {
    // First is the length of the number and offset table, which is put in front of the members
    // just below. That insertion changes Data, so an object stream can be written only once.
    out += Fmt("/Type/ObjStm/N %d/First %d", StreamCount, static_cast<int>(StreamOffsets.size()));
    StreamData().insert(0, StreamOffsets);
  }
  out += Dict;
  std::string stream;
  const bool hasStream = Data && !(Flags & pofRaw);
  if (hasStream) {
    if (Flags & pofUncompressed) {
      stream = *Data;
    } else {
      out += "/Filter/FlateDecode";
      // Takes the result PackStreams left, or compresses now for streams created after it ran,
      // such as the object stream and the cross-reference stream.
      stream = Packed ? std::move(*Packed) : Deflate(*Data);
      Packed.reset();
    }
    const size_t plainLength = Data->size();
    // Compression must come before encryption: encrypted bytes hardly shrink, and a reader
    // decrypts before it applies the filter.
    if (IsEncrypted()) Doc->EncryptBlocks(*this, stream);
    // Length counts the bytes as stored, with compression, vector and padding included, while
    // Length1 gives the size before compression.
    out += Fmt("/Length %d", static_cast<int>(stream.size()));
    if (Flags & pofLength1) out += Fmt("/Length1 %d", static_cast<int>(plainLength));
  }
  if (!(Flags & pofRaw)) out += ">>";
  if (hasStream) {
    out += "stream\n";
    out += stream;
    out += "\nendstream";
  }
  if (!(Flags & pofMember)) out += "\nendobj\n";
}

// ---- TPDFDoc

TPDFObject* TPDFDoc::NewObject(bool inObjectStream) {
  // An object's number is its index in Objects, which the cross-reference table relies on. The
  // objects are held by pointer, so those handed out stay valid while the list grows.
  const int32_t number = static_cast<int32_t>(Objects.size());
  Objects.push_back(std::make_unique<TPDFObject>(this, number, inObjectStream ? pofMember : 0));
  return Objects.back().get();
}

TPDFDoc::TPDFDoc(TDoc* source, int32_t pageCount, const TPDFDoc_Options& options)
    : PageCount(std::max(pageCount, 1)), SourceDoc(source), Options(options) {
  const bool encrypted = !Options.Password.empty() && !(Options.Flags & pdoPdfA);
  if (!encrypted) Options.Password.clear();  // a PDF/A file is never encrypted
  // The identifier must exist before the keys, since both the file key and the user entry hash it.
  SecureRandomBytes(FileID, 16);
  if (encrypted) {
    // The owner password is random, so the permissions hold against anyone who only has the
    // user password.
    uint8_t owner[16];
    SecureRandomBytes(owner, 16);
    // The order matters: the file key hashes the owner entry, and the user entry is encrypted with
    // the file key.
    PdfOwnerEntry(std::string_view(reinterpret_cast<const char*>(owner), 16), Options.Password, OwnerEntry);
    PdfFileKey(Options.Password, OwnerEntry, kPdfPermissions, FileID, FileKey);
    PdfUserEntry(FileKey, FileID, UserEntry);
  }
  BuildFontFileLists(FontLists);

  Objects.push_back(nullptr);  // object 0 is never written
  // In an encrypted file the catalog stands as an object of its own, so it can be found without
  // decrypting the object stream.
  TPDFObject* catalog = NewObject(!encrypted);
  catalog->Dict = "/Type/Catalog/Pages 3 0 R";
  NewObject(true);  // information
  TPDFObject* tree = NewObject(true);
  std::string kids;
  for (int32_t i = 0; i < PageCount; ++i) kids += Fmt(i ? " %d 0 R" : "%d 0 R", 4 + i);
  tree->Dict = Fmt("/Type/Pages/Count %d", PageCount);
  tree->AddArray("Kids", kids);
  // All pages are created before any content stream, so that their numbers run on from 4: with
  // three pages, the pages are 4 to 6 and their contents 7 to 9.
  for (int32_t i = 0; i < PageCount; ++i) NewObject(true);
  for (int32_t i = 0; i < PageCount; ++i) {
    TPDFObject* page = Page(i);
    page->Dict = "/Type/Page/Parent 3 0 R";
    page->Content = NewObject(false);
    page->Content->StreamData();  // a page without drawing still has its (empty) content stream
    page->AddRef("Contents", page->Content->Number);
  }
  // With this option the document is complete here, without XMP metadata, output intent or
  // information entries.
  if (Options.SubsetFonts) return;

  const std::string producer = std::string(Msg(SProgramName)) + " " + kProducerVersion;
  const TLocalStamp stamp = LocalStamp();
  const struct tm& t = stamp.Time;

  {
    TPDFObject* xmp = NewObject(false);
    // The packet is left uncompressed so that, in a file without encryption, programs can find it
    // by scanning the bytes without parsing the PDF.
    xmp->Flags |= pofUncompressed;
    xmp->Dict = "/Subtype/XML/Type/Metadata";
    TXMLWork work;
    TXML& root = AllocXMLNode();
    root.Name = "x:xmpmeta";
    root.AddAttr("xmlns:x", "adobe:ns:meta/");
    root.AddAttr("x:xmptk", "3.1-701");
    TXML& rdf = root.AddChild("rdf:RDF");
    rdf.AddAttr("xmlns:rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#");
    TXML& pdf = rdf.AddChild("rdf:Description");
    pdf.AddAttr("rdf:about", "");
    pdf.AddAttr("xmlns:pdf", "http://ns.adobe.com/pdf/1.3/");
    pdf.AddChildText("pdf:Producer", Utf8ToWide(producer));
    if (!Options.Keywords.empty()) pdf.AddChildText("pdf:Keywords", Options.Keywords);
    TXML& dc = rdf.AddChild("rdf:Description");
    dc.AddAttr("rdf:about", "");
    dc.AddAttr("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    auto item = [&](const char* name, const char* container, const WideString& value, bool lang) {
      // An empty property is left out entirely rather than written as an empty list item.
      if (value.empty()) return;
      TXML& li = dc.AddChild(name).AddChild(container).AddChild("rdf:li");
      if (lang) li.AddAttr("xml:lang", "x-default");
      li.Text = value;
    };
    item("dc:title", "rdf:Alt", Options.Title, true);
    item("dc:creator", "rdf:Seq", Options.Author, false);
    item("dc:description", "rdf:Alt", Options.Subject, true);
    TXML& basic = rdf.AddChild("rdf:Description");
    basic.AddAttr("rdf:about", "");
    basic.AddAttr("xmlns:xmp", "http://ns.adobe.com/xap/1.0/");
    basic.AddChildText("xmp:CreatorTool", Utf8ToWide(producer));
    basic.AddChildText("xmp:CreateDate",
                       Utf8ToWide(Fmt("%d-%.2d-%.2dT%.2d:%.2d:%.2d%s%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                      t.tm_hour, t.tm_min, t.tm_sec, stamp.Sign.c_str(), stamp.Offset.c_str())));
    if (Options.Flags & pdoPdfA) {
      // Declares conformance to PDF/A-3, level B.
      TXML& id = rdf.AddChild("rdf:Description");
      id.AddAttr("rdf:about", "");
      id.AddAttr("xmlns:pdfaid", "http://www.aiim.org/pdfa/ns/id/");
      id.AddChildText("pdfaid:part", u"3");
      id.AddChildText("pdfaid:conformance", u"B");
    }
    std::unique_ptr<TMemory> text =
        root.SaveXML("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r", 2048, smBuffer);
    ReleaseXMLTree(&root);
    xmp->StreamData().assign(text->AsStringView());
    xmp->StreamData() += "<?xpacket end=\"w\"?>";
    catalog->AddRef("Metadata", xmp->Number);
  }

  if (Options.Flags & pdoPdfA) {
    const TResource res = FindResource("DAT", "SRGB2014");
    // The profile must inflate to at most 4096 bytes; a larger one makes uncompress fail and
    // raises just as a missing one does.
    std::string profile(4096, '\0');
    uLongf size = profile.size();
    if (!res || uncompress(reinterpret_cast<Bytef*>(profile.data()), &size, res.Data, res.Size) != Z_OK)
      throw Exception("The sRGB colour profile is missing");
    profile.resize(size);
    TPDFObject* icc = NewObject(false);
    // N is the number of colour components, three for RGB.
    icc->Dict = "/N 3";
    icc->StreamData() = std::move(profile);
    catalog->Dict += Fmt(
        "/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB)/DestOutputProfile %d 0 "
        "R>>]",
        icc->Number);
  }

  TPDFObject* info = Info();
  auto text = [&](const char* key, const WideString& value) {
    if (!value.empty()) info->AddString(key, PdfTextString(value));
  };
  text("Title", Options.Title);
  text("Author", Options.Author);
  text("Subject", Options.Subject);
  text("Keywords", Options.Keywords);
  text("Creator", Utf8ToWide(producer));
  text("Producer", Utf8ToWide(producer));
  std::string offset = stamp.Offset;
  if (!offset.empty()) {
    // PDF dates put apostrophes where XMP has a colon: "05:30" becomes "05'30'". For UTC the
    // offset is empty and only the Z is written.
    offset[2] = '\'';
    offset += '\'';
  }
  info->AddString("CreationDate", Fmt("D:%d%.2d%.2d%.2d%.2d%.2d%s%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                      t.tm_hour, t.tm_min, t.tm_sec, stamp.Sign.c_str(), offset.c_str()));
}

TPDFDoc::~TPDFDoc() { FreeFontFileList(FontLists); }

// Adds a link to the current page, or to the first page when none is current. The page keeps the
// pointer, and SaveToFile turns the collected links into its Annots array.
TPDFObject* TPDFDoc::AddLinkAnnotation(const TPdfLinkAnnotation& link) {
  TPDFObject* page = CurrentPage ? CurrentPage : Page(0);
  TPDFObject* annot = NewObject(true);
  // The reference stays valid although a file specification may be created below, since objects do
  // not move. Direct appends and the Add methods write to the same text, so their order is the
  // order in the file.
  std::string& d = annot->Dict;
  d += "/A<<";
  // PDF/A forbids launch actions, so there a link to a file is written as a URI instead.
  if (link.Action == plUri || (link.Action == plLaunch && (Options.Flags & pdoPdfA))) {
    std::string uri = link.Uri;
    if (link.Action == plLaunch) {
      // A file: address; blanks, controls and bytes above 127 written as %XX.
      uri = "file:";
      for (unsigned char c : link.FileSpecF) {
        // Percent and number signs are encoded as well, so that they count as part of the file
        // name: "a b#1.pdf" becomes "file:a%20b%231.pdf".
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '#' || c == '(' || c == ')' || c == '\\')
          uri += Fmt("%%%02X", c);
        else
          uri.push_back(static_cast<char>(c));
      }
    }
    annot->AddNameValue("S", "URI");
    annot->AddString("URI", uri);
  } else if (link.Action == plLaunch) {
    TPDFObject* fileSpec = NewObject(true);
    fileSpec->Dict = "/Type/Filespec";
    fileSpec->AddString("F", link.FileSpecF);
    fileSpec->AddString("UF", link.FileSpecUF);
    annot->AddRef("F", fileSpec->Number);
    annot->AddNameValue("S", "Launch");
  } else {
    d += "/D";
    // A target outside the document is moved to the nearest existing page, so the reference always
    // names a page object.
    d += PdfDestination(std::clamp(link.DestPage, 0, PageCount - 1) + 4, link.DestY);
    annot->AddNameValue("S", "GoTo");
  }
  // Annotation flag 4 lets the link be printed, which PDF/A requires; the zero border keeps
  // viewers from drawing a frame.
  d += ">>/Border[0 0 0]/Subtype/Link/Type/Annot/F 4/Rect[";
  for (int i = 0; i < 4; ++i) {
    if (i) d += ' ';
    d += PdfNumber(link.Rect[i]);
  }
  d += ']';
  page->Annots.push_back(annot);
  return annot;
}

void TPDFDoc::WriteOutline() {
  // Without headings no outline root is created, as it would have no first or last item to point
  // to.
  if (!(Options.Flags & pdoOutline) || Headings.empty()) return;
  TPDFObject* root = NewObject(true);
  root->Dict = "/Type/Outlines";
  Catalog()->AddRef("Outlines", root->Number);
  size_t heading = 0;
  WriteOutlineLevel(root, 0, heading);
}

// Writes the headings from the given index as children of parent until one of a lower level
// appears, and moves the shared index past them. The result counts the items with all their
// descendants, so the outline shows fully open. For levels 0, 1, 2, 0 the first item counts 2 and
// the root 4.
int32_t TPDFDoc::WriteOutlineLevel(TPDFObject* parent, int32_t level, size_t& heading) {
  int32_t count = 0;
  TPDFObject* first = nullptr;
  TPDFObject* last = nullptr;
  while (heading < Headings.size()) {
    const int32_t l = Headings[heading].Level;
    if (l < level) break;
    // A deeper heading before any item of this level counts as one of this level.
    if (l > level && last) {
      // The deeper heading's own level is passed on, so a jump from 0 to 2 nests directly under
      // the last item without an empty level between.
      count += WriteOutlineLevel(last, l, heading);
      continue;
    }
    TPDFObject* item = NewObject(true);
    item->AddRef("Parent", parent->Number);
    item->AddString("Title", PdfTextString(Headings[heading].Title));
    if (last) {
      // Siblings are linked both ways as soon as the later one exists, since its number is not
      // known before.
      last->AddRef("Next", item->Number);
      item->AddRef("Prev", last->Number);
    } else {
      first = item;
    }
    // A heading without a recorded destination gets the default one, and AddDest keeps the page
    // within the document.
    const TPdfOutlineTarget dest = heading < HeadingDests.size() ? HeadingDests[heading] : TPdfOutlineTarget{};
    item->AddDest("Dest", dest.PageIndex, dest.Y);
    last = item;
    ++count;
    ++heading;
  }
  if (first) {
    parent->AddRef("First", first->Number);
    parent->AddRef("Last", last->Number);
    parent->AddInteger("Count", count);
  }
  return count;
}

void TPDFDoc::PackStreams() {
  std::vector<TPDFObject*> work;
  size_t bytes = 0;
  for (const auto& o : Objects)
    if (o && o->Data && !(o->Flags & (pofRaw | pofUncompressed | pofObjectStream))) {
      work.push_back(o.get());
      bytes += o->Data->size();
    }
  // Compressing is most of the writing: the streams are compressed on a few threads at once, each
  // exactly as it would be alone, so the file is the same.
  const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 4, bytes / 65536 + 1});
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto worker = [&] {
    // The atomic counter gives each stream to exactly one worker, so the workers write to
    // different objects and need no lock for the results.
    for (size_t i; (i = next++) < work.size();) {
      try {
        work[i]->Packed = std::make_unique<std::string>(Deflate(*work[i]->Data));
      } catch (...) {
        // An exception leaving a thread would end the program, so the first one is kept and raised
        // again after all threads have been joined.
        std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  // Counting starts at 1 because the calling thread does a share of the work itself.
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

bool TPDFDoc::SaveToFile(const WideString& fileName) {
  // Saving adds the resource, annotation and cross-reference objects, so it runs once.
  if (saved_) throw Exception("A PDF document is saved once");
  const std::string path = WideToUtf8(fileName);
  std::unique_ptr<TAtomicFileStream> file;
  try {
    file = std::make_unique<TAtomicFileStream>(path);
  } catch (const EInOutError&) {
    ShowErrorFmtW(Msg(SCannotCreateFile), fileName);
    return false;
  }
  // Set only once the file is open, so a failed creation can be tried again, perhaps under another
  // name.
  saved_ = true;
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  int64_t written = 0;
  auto flush = [&] {
    if (!file->WriteAll(out.data(), out.size()))
      throw EWriteError("Cannot write " + path, file->LastError());
    // The bytes already flushed plus the current length of out give an object's position in the
    // file; the offsets below are computed that way.
    written += static_cast<int64_t>(out.size());
    out.clear();
  };

  // Resources and annotation arrays of the pages; a page whose resources equal an earlier page's
  // shares that object.
  for (int32_t i = 0; i < PageCount; ++i) {
    TPDFObject* page = Page(i);
    TPDFObject* res = NewObject(true);
    if (!page->Fonts.empty()) {
      res->Dict += "/Font<<";
      // Font and image names follow from the position in the page's own list, starting at 1, so F1
      // can mean different fonts on different pages.
      for (size_t f = 0; f < page->Fonts.size(); ++f) res->AddRef(Fmt("F%d", static_cast<int>(f + 1)), page->Fonts[f]->Number);
      res->Dict += ">>";
    }
    if (!page->Images.empty()) {
      res->Dict += "/XObject<<";
      for (size_t m = 0; m < page->Images.size(); ++m)
        res->AddRef(Fmt("Img%d", static_cast<int>(m + 1)), page->Images[m]->Number);
      res->Dict += ">>";
    }
    for (int32_t j = i - 1; j >= 0; --j) {
      if (Page(j)->Resources->Dict == res->Dict) {
        // Dropping the last object is possible only while the new resources are the newest and
        // nothing refers to them. The annotation array must therefore be created afterwards; the
        // freed number is then used again.
        Objects.pop_back();
        res = Page(j)->Resources;
        break;
      }
    }
    page->Resources = res;
    page->AddRef("Resources", res->Number);
    if (!page->Annots.empty()) {
      TPDFObject* annots = NewObject(true);
      annots->Flags |= pofRaw;
      for (TPDFObject* a : page->Annots) annots->Dict += Fmt(" %d 0 R", a->Number);
      // Each reference begins with a blank, and the first blank becomes the bracket: " 12 0 R 15 0
      // R" ends as "[12 0 R 15 0 R]".
      annots->Dict[0] = '[';
      annots->Dict += ']';
      page->AddRef("Annots", annots->Number);
    }
  }
  std::string encrypt;
  if (!Options.Password.empty()) {
    TPDFObject* e = NewObject(false);
    // A reader needs this dictionary to work out the key, so it must be neither encrypted nor put
    // into the encrypted object stream.
    e->Flags |= pofNeverEncrypted;
    e->Dict = "/CF<</StdCF<</AuthEvent/DocOpen/CFM/AESV2/Length 16>>>>/Filter/Standard/Length 128/O<" +
              Hex(OwnerEntry, 32) + Fmt(">/P %d/R 4/StmF/StdCF/StrF/StdCF/U<", kPdfPermissions) +
              Hex(UserEntry, 32) + ">/V 4";
    encrypt = Fmt("/Encrypt %d 0 R", e->Number);
  }
  // Has to follow the last change to any page content or other stream, since WriteTo writes the
  // packed copy and not Data.
  PackStreams();
  TPDFObject* objStm = NewObject(false);
  objStm->Flags |= pofObjectStream;
  // Creates the empty stream now, because the loop below uses Data directly.
  objStm->StreamData();
  // Members go into the object stream in number order; every other object is written as it
  // comes, the object stream last among them since it is the newest.
  for (size_t n = 1; n < Objects.size(); ++n) {
    TPDFObject* o = Objects[n].get();
    if (o->Flags & pofMember) {
      // For a member, Offset is its index within the object stream, not a byte position; the
      // cross-reference entry needs the index.
      o->Offset = objStm->StreamCount;
      // The table's offsets count from the first member, so they stay right when the table itself
      // is put in front later.
      objStm->StreamOffsets += Fmt("%d %d ", o->Number, static_cast<int>(objStm->Data->size()));
      o->WriteTo(*objStm->Data);
      ++objStm->StreamCount;
    } else {
      o->Offset = written + static_cast<int64_t>(out.size());
      o->WriteTo(out);
      if (out.size() > kFlushSize) flush();
    }
  }

  TPDFObject* xref = NewObject(false);
  // The cross-reference stream is what a reader opens first, before it has any key, so it stays
  // plain.
  xref->Flags |= pofNeverEncrypted;
  xref->Offset = written + static_cast<int64_t>(out.size());
  auto width = [](int64_t v, int w) {
    if (v > 0xFFFF) w = 3;
    if (v > 0xFFFFFF) w = 4;
    return w;
  };
  // The second field holds offsets and, for members, the object stream's number: it must fit both.
  const int w2 = width(std::max<int64_t>(xref->Offset, objStm->Number), 2);
  int w3 = 1;
  // Indexes start at 0, so up to 255 members fit one byte, while 300 need two.
  if (objStm->StreamCount > 255) w3 = width(objStm->StreamCount, 2);
  xref->Dict = "/Root 1 0 R/Info 2 0 R" + encrypt + Fmt("/Size %d", xref->Number + 1) + "/ID[<" + Hex(FileID, 16) +
               "><" + Hex(FileID, 16) + ">]" + Fmt("/Type/XRef/W[1 %d %d]/Index[1 %d]", w2, w3, xref->Number);
  std::string& entries = xref->StreamData();
  auto field = [&](int64_t v, int w) {
    // The highest byte goes first, as the format demands: 70000 in 3 bytes is 01 11 70 in
    // hexadecimal.
    for (int i = w - 1; i >= 0; --i) entries.push_back(static_cast<char>(v >> (8 * i)));
  };
  // The loop takes in the cross-reference stream itself, which matches the Index of 1 to its
  // number; object 0 has no entry.
  for (size_t n = 1; n < Objects.size(); ++n) {
    const TPDFObject* o = Objects[n].get();
    const bool member = o->Flags & pofMember;
    // Type 1 is followed by file offset and generation, type 2 by the object stream's number and
    // the index within it.
    entries.push_back(member ? 2 : 1);
    field(member ? objStm->Number : o->Offset, w2);
    field(member ? o->Offset : 0, w3);
  }
  xref->WriteTo(out);
  out += Fmt("startxref\n%lld\n%%%%EOF", static_cast<long long>(xref->Offset));
  flush();
  // Reached only when every write has succeeded, as a failed flush raises before it.
  file->Commit();
  return true;
}
