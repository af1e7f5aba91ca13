// The PDF object layer: files of pages with rectangles, links and outlines, judged by qpdf,
// poppler and our own reading of the objects; encryption against a reference computed in Python;
// PDF/A metadata; and safe replacing of an existing file.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "formats/PdfCrypto.h"
#include "formats/PdfDoc.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Strings.h"
#include "tests/support/OutsideTools.h"

namespace {

// Builds small documents through TPDFDoc, saves them and judges the resulting bytes. The usual
// path is RectanglePages, then links or headings, then Save into a fresh temporary folder, then
// ExpectQpdfCheck and other outside tools, and last TPdfRead, which indexes the objects by number
// so that a test can compare their exact text. Many expectations rest on fixed numbers: the
// catalog is object 1, the information dictionary 2, and the pages start at 4. Tests that change
// process-wide state, such as the message hook or the time zone, put it back themselves.
std::string TempFolder() {
  char tmpl[] = "/tmp/zex-pdfdoc-XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  return tmpl;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Inflate(std::string_view data) {
  z_stream z{};
  inflateInit(&z);
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int r = Z_OK;
  // Each turn offers a fresh 64 KB of output. The loop ends at Z_STREAM_END, or at an error when
  // the data is damaged or cut short, and then the result is what had been unpacked so far.
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

// A dictionary's text without its outer brackets; a stream keeps its data after "stream:".
std::string Inner(const std::string& text) {
  // Text that is not a dictionary, such as an array or a number, comes back unchanged.
  if (text.rfind("<<", 0) != 0) return text;
  const size_t stream = text.find(">>stream:");
  // "<</N 3>>stream:abc" becomes "/N 3stream:abc": both brackets go and the data stays.
  if (stream != std::string::npos) return text.substr(2, stream - 2) + text.substr(stream + 2);
  // The size test keeps the unsigned subtraction from wrapping when the text is shorter than the
  // two pairs of brackets. "<<>>" gives an empty string.
  return text.size() >= 4 ? text.substr(2, text.size() - 4) : text;
}

// The objects of an unencrypted file we wrote, by number: regular ones with their stream
// inflated after the dictionary, members cut from the object stream by its offset table.
struct TPdfRead {
  // The raw file, for what has to be checked as written: header, trailer and the cross-reference
  // dictionary.
  std::string Bytes;
  std::map<int, std::string> Objects;
  // The numbers of the objects that came out of the object stream. Their texts are in Objects
  // beside the regular ones.
  std::set<int> Members;

  // Reads in two passes: first the objects written out between "obj" and "endobj", then the ones
  // packed in the object stream. The second pass needs the first, which has already inflated that
  // stream. It relies on the line feeds our writer puts around these keywords and is no general
  // PDF reader.
  explicit TPdfRead(const std::string& path) : Bytes(FileText(path)) {
    for (size_t at = Bytes.find(" 0 obj\n"); at != std::string::npos; at = Bytes.find(" 0 obj\n", at + 1)) {
      // Walks back over the digits before the match to find the object number, so "12 0 obj" is
      // stored under 12.
      size_t digits = at;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(Bytes[digits - 1]))) --digits;
      // 7 is the length of " 0 obj" with its line feed.
      const size_t start = at + 7;
      const size_t end = Bytes.find("\nendobj\n", start);
      std::string text = Bytes.substr(start, end - start);
      const size_t s = text.find(">>stream\n");
      if (s != std::string::npos) {
        // 9 is the length of ">>stream" with its line feed, and 10 that of "endstream" with the
        // line feed before it. Both are cut off so that Inflate gets the data alone.
        std::string data = text.substr(s + 9, text.size() - s - 9 - 10);
        if (text.find("/FlateDecode") != std::string::npos) data = Inflate(data);
        // The brackets are kept here because Inner looks for ">>stream:" to tell a stream from a
        // plain dictionary.
        text = text.substr(0, s + 2) + "stream:" + data;
      }
      text = Inner(text);
      Objects[std::stoi(Bytes.substr(digits, at - digits))] = text;
    }
    for (auto& [n, text] : Objects) {
      if (text.find("/Type/ObjStm") == std::string::npos) continue;
      const int count = std::stoi(text.substr(text.find("/N ") + 3));
      const int first = std::stoi(text.substr(text.find("/First ") + 7));
      const std::string data = text.substr(text.find("stream:") + 7);
      // The data opens with pairs of object number and offset, and the offsets count from First.
      // With N 2, First 8 and data "5 0 6 8 <</A 1>><</B 2>>", object 5 takes characters 8 to 15
      // and object 6 the rest.
      std::istringstream table(data.substr(0, first));
      std::vector<std::pair<int, int>> entries(count);
      for (auto& e : entries) table >> e.first >> e.second;
      for (int i = 0; i < count; ++i) {
        // A member ends where the next one starts. The last has no successor and runs to the end
        // of the data.
        const int end = i + 1 < count ? entries[i + 1].second : static_cast<int>(data.size()) - first;
        // This adds to the map that the outer loop is walking, which is allowed because inserting
        // into a std::map leaves its iterators and references valid.
        Objects[entries[i].first] = Inner(data.substr(first + entries[i].second, end - entries[i].second));
        Members.insert(entries[i].first);
      }
      // Only the first object stream found is unpacked.
      break;
    }
  }
  // An absent number gives an empty text and adds an entry for it, so a wrong number shows up as a
  // failed comparison, not as an exception.
  const std::string& Of(int n) { return Objects[n]; }
};

// A document of pages with one filled rectangle each, as the painting would leave it.
std::unique_ptr<TPDFDoc> RectanglePages(int pages, const TPDFDoc_Options& options) {
  std::unique_ptr<TPDFDoc> doc = TPDFDoc::Create(nullptr, pages, options);
  for (int i = 0; i < pages; ++i) {
    TPDFObject* page = doc->Page(i);
    // Outline destinations are measured up from the bottom of the page, so this height is where a
    // heading at offset 0 lands.
    page->Height = 842;
    page->AddArray("MediaBox", "0 0 595 842");
    page->Content->StreamData() = "q\n1 0 0 rg\n72 700 100 50 re\nf\nQ\n";
  }
  return doc;
}

std::string Save(TPDFDoc& doc, const std::string& folder, const char* name = "out.pdf") {
  const std::string path = folder + "/" + name;
  // The path is returned even when saving failed, so a caller's later checks may fail as well; the
  // first message is the one to read.
  EXPECT_TRUE(doc.SaveToFile(Utf8ToWide(path)));
  return path;
}

void ExpectQpdfCheck(const std::string& path, const std::string& password = "") {
  std::string output;
  std::vector<std::string> argv = {"qpdf"};
  if (!password.empty()) argv.push_back("--password=" + password);
  argv.insert(argv.end(), {"--check", path});
  EXPECT_TRUE(RunTool(argv, 60, &output)) << output;
  // A warning fails the check too, not only an error that qpdf reports through its exit status.
  EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
}

// The number after key in text ("/Resources 7 0 R" gives 7), or -1.
int NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  // atoi skips leading blanks and gives 0 when no digits follow, so callers that ask for a number
  // above 0 catch both a missing key and a missing number.
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

}  // namespace

TEST(PdfDoc, NumbersAndLiteralStrings) {
  const std::pair<double, const char*> numbers[] = {
      {0, "0"}, {-0.0, "0"}, {12, "12"}, {-3.5, "-3.5"}, {0.1763, "0.1763"}, {1e-7, "0.0000001"},
      {123456789012.5, "123456789012.5"}, {1.0 / 3, "0.333333333333333"}, {1e20, "100000000000000000000"}};
  // PDF has no exponent notation, so 1e-7 and 1e20 are expected written out in full. Negative zero
  // loses its sign.
  for (const auto& [v, text] : numbers) EXPECT_EQ(PdfNumber(v), text) << v;
  const std::pair<const char*, const char*> strings[] = {
      {"a)b(", "a\\)b\\("}, {"(a(b))", "(a(b))"}, {"x\ny\rz\\", "x\\ny\\rz\\\\"}, {")(", "\\)\\("}, {"((a)", "\\(\\(a\\)"}};
  // Balance means proper nesting, not equal counts: ")(" has one of each and is still escaped.
  // Once a string is unbalanced, its parentheses are all escaped, as "((a)" shows.
  for (const auto& [in, out] : strings) EXPECT_EQ(PdfLiteralString(in), out) << in;
  EXPECT_EQ(PdfTextString(u"Ab"), "Ab");
  // Both characters would fit in one byte, but the text would then open with FF FE, which looks
  // like a byte order mark, so the wide form is expected. The length is given because the bytes
  // contain zeros.
  EXPECT_EQ(PdfTextString(u"\u00FF\u00FEx"), std::string("\xFE\xFF\x00\xFF\x00\xFE\x00x", 8));
  EXPECT_EQ(PdfTextString(u"\u0101"), std::string("\xFE\xFF\x01\x01", 4));
}

TEST(PdfDoc, PagesOfRectanglesAndLinksPassQpdf) {
  REQUIRE_TOOL("qpdf");
  const std::string folder = TempFolder();
  TPDFDoc_Options options;
  options.Title = u"a)b(";
  options.Author = u"(balanced)";
  options.Subject = u"\u0141\u00F3d\u017A";
  auto doc = RectanglePages(3, options);
  // AddLinkAnnotation takes no page, so CurrentPage has to be set before the links are added.
  doc->CurrentPage = doc->Page(0);
  TPdfLinkAnnotation uri;
  uri.Action = plUri;
  uri.Uri = "https://example.org/a%20b";
  uri.Rect[0] = 72, uri.Rect[1] = 700, uri.Rect[2] = 172.5, uri.Rect[3] = 750;
  doc->AddLinkAnnotation(uri);
  TPdfLinkAnnotation go;
  go.Action = plGoTo;
  go.DestPage = 2;
  go.DestY = 400;
  doc->AddLinkAnnotation(go);
  go.DestPage = 7;  // past the last page: the last page
  go.DestY = 12.25;
  // The same variable is added twice with different values, and both 400 and 12.25 are expected
  // below, so the call has to take the values over at once.
  doc->AddLinkAnnotation(go);
  doc->CurrentPage = doc->Page(1);
  TPdfLinkAnnotation file;
  file.Action = plLaunch;
  file.FileSpecF = "other doc.rtf";
  file.FileSpecUF = PdfTextString(u"other doc.rtf");
  doc->AddLinkAnnotation(file);
  const std::string path = Save(*doc, folder);
  ExpectQpdfCheck(path);

  TPdfRead pdf(path);
  // The file ends with %%EOF and no line feed; the cross-reference stream is the last object.
  EXPECT_EQ(pdf.Bytes.substr(pdf.Bytes.size() - 5), "%%EOF");
  EXPECT_EQ(pdf.Bytes.substr(0, 9), "%PDF-1.7\n");
  // Without a password the catalog is a member of the object stream.
  EXPECT_TRUE(pdf.Members.count(1));
  // The widths of the cross-reference fields: one byte for the entry type, two for the offset, one
  // for the generation or the place in the object stream. One byte is enough while places stay at
  // or below 255.
  EXPECT_NE(pdf.Bytes.find("/W[1 2 1]"), std::string::npos);
  // Identical pages share one resource object.
  std::set<std::string> resources;
  for (int i = 0; i < 3; ++i) {
    const int res = NumberAfter(pdf.Of(4 + i), "/Resources ");
    // Guards the set below: three missing references would all give -1 and count as one shared
    // object.
    ASSERT_GT(res, 0);
    resources.insert(std::to_string(res));
  }
  EXPECT_EQ(resources.size(), 1u);
  // Titles: unbalanced parentheses escaped, balanced ones not, wide text as FE FF UTF-16BE.
  const std::string& info = pdf.Of(2);
  EXPECT_NE(info.find("/Title(a\\)b\\()"), std::string::npos) << info;
  EXPECT_NE(info.find("/Author((balanced))"), std::string::npos) << info;
  // The explicit length keeps the zero bytes: 9 characters of "/Subject(" and 10 bytes of text.
  // The closing parenthesis is not part of the comparison.
  EXPECT_NE(info.find(std::string("/Subject(\xFE\xFF\x01\x41\x00\xF3\x00\x64\x01\x7A)", 19)), std::string::npos);
  EXPECT_NE(info.find("/CreationDate(D:"), std::string::npos);
  // Links: the URI action, a destination on page 3, and a launch of a file specification.
  std::string all;
  for (auto& [n, text] : pdf.Objects) all += text + "\n";
  EXPECT_NE(all.find("/A<</S/URI/URI(https://example.org/a%20b)>>/Border[0 0 0]/Subtype/Link/Type/Annot/F 4/Rect[72 700 "
                     "172.5 750]"),
            std::string::npos);
  // Page 3 is object 6, because the pages are objects 4, 5 and 6. The link that asked for page
  // index 7 has to end up at the same object.
  EXPECT_NE(all.find("/D[6 0 R /XYZ null 400 0]/S/GoTo"), std::string::npos);
  EXPECT_NE(all.find("/D[6 0 R /XYZ null 12.25 0]/S/GoTo"), std::string::npos);
  EXPECT_NE(all.find("/S/Launch"), std::string::npos);
  EXPECT_NE(all.find("/Type/Filespec/F(other doc.rtf)"), std::string::npos);
  std::string output;
  ASSERT_TRUE(RunTool({"pdfinfo", path}, 60, &output));
  EXPECT_NE(output.find("Pages:           3"), std::string::npos) << output;
  EXPECT_NE(output.find("Title:           a)b("), std::string::npos) << output;
}

TEST(PdfDoc, ManyMembersWidenTheThirdField) {
  REQUIRE_TOOL("qpdf");
  const std::string folder = TempFolder();
  auto doc = RectanglePages(300, TPDFDoc_Options());
  const std::string path = Save(*doc, folder);
  ExpectQpdfCheck(path);
  TPdfRead pdf(path);
  // More than 255 members is the condition the next check depends on: their places no longer fit
  // in one byte, so the third field has to grow to 2.
  EXPECT_GT(pdf.Members.size(), 255u);
  EXPECT_NE(pdf.Bytes.find(" 2]/Index[1 "), std::string::npos);
}

TEST(PdfDoc, OutlineFollowsTheHeadingLevels) {
  REQUIRE_TOOL("qpdf");
  const std::string folder = TempFolder();
  TPDFDoc_Options options;
  options.Flags = pdoOutline;
  auto doc = RectanglePages(2, options);
  const int levels[] = {0, 1, 1, 2, 0};
  for (int i = 0; i < 5; ++i) {
    doc->Headings.push_back({Utf8ToWide("H" + std::to_string(i)), levels[i]});
    // Headings and HeadingDests run in parallel by index. i / 3 puts H0 to H2 on the first page
    // and H3 and H4 on the second. 96 units make an inch, which is 72 points in the file.
    doc->HeadingDests.push_back({i / 3, 96 * i});  // one inch further down each time
  }
  // Needs both lists complete, and has to come before the save so that the outline objects get
  // into the file.
  doc->WriteOutline();
  const std::string path = Save(*doc, folder);
  ExpectQpdfCheck(path);
  TPdfRead pdf(path);
  // The root, then H0 .. H4 in order.
  int root = 0;
  for (auto& [n, text] : pdf.Objects)
    if (text == "/Type/Outlines" || text.rfind("/Type/Outlines/", 0) == 0) root = n;
  ASSERT_GT(root, 0);
  // Writes a reference as the file does, with its leading blank.
  auto ref = [](int n) { return " " + std::to_string(n) + " 0 R"; };
  // The entries follow the root in heading order, so their numbers can be counted on from it.
  const int h0 = root + 1, h1 = root + 2, h2 = root + 3, h3 = root + 4, h4 = root + 5;
  // Count takes in the descendants at every depth: 5 for the root, 3 for H0 with H1, H2 and H3
  // below it, 1 for H2.
  EXPECT_EQ(pdf.Of(root), "/Type/Outlines/First" + ref(h0) + "/Last" + ref(h4) + "/Count 5");
  EXPECT_EQ(pdf.Of(h0), "/Parent" + ref(root) + "/Title(H0)/Dest[4 0 R /XYZ null 842 0]/First" + ref(h1) + "/Last" +
                            ref(h2) + "/Count 3/Next" + ref(h4));
  // H2 lies 2 inches down the page: 842 - 2 * 72 = 698. H3 and H4 follow the same rule, with 626
  // and 554, on the page that is object 5.
  EXPECT_EQ(pdf.Of(h2), "/Parent" + ref(h0) + "/Title(H2)/Prev" + ref(h1) + "/Dest[4 0 R /XYZ null 698 0]/First" +
                            ref(h3) + "/Last" + ref(h3) + "/Count 1");
  EXPECT_EQ(pdf.Of(h3), "/Parent" + ref(h2) + "/Title(H3)/Dest[5 0 R /XYZ null 626 0]");
  // Prev skips the deeper entries between: the neighbour of H4 on its own level is H0.
  EXPECT_EQ(pdf.Of(h4), "/Parent" + ref(root) + "/Title(H4)/Prev" + ref(h0) + "/Dest[5 0 R /XYZ null 554 0]");
  EXPECT_NE(pdf.Of(1).find("/Outlines" + ref(root)), std::string::npos);
}

// The key and entries of the security handler against the same algorithm written in Python with
// hashlib and a small RC4.
TEST(PdfDoc, SecurityHandlerEntriesMatchAReference) {
  REQUIRE_TOOL("python3");
  uint8_t fileId[16], owner[16];
  // The values only have to be distinct and repeatable. The last file byte is 15 * 17 + 3 = 258,
  // which the cast wraps to 2.
  for (int i = 0; i < 16; ++i) fileId[i] = static_cast<uint8_t>(i * 17 + 3), owner[i] = static_cast<uint8_t>(200 - i);
  const std::string user = "secret(1)";
  uint8_t o[32], key[16], u[32];
  // The order matters: the file key is computed from the owner entry, and the user entry from the
  // file key.
  PdfOwnerEntry(std::string_view(reinterpret_cast<const char*>(owner), 16), user, o);
  PdfFileKey(user, o, kPdfPermissions, fileId, key);
  PdfUserEntry(key, fileId, u);
  auto hex = [](const uint8_t* b, int n) {
    std::string s;
    char x[3];
    for (int i = 0; i < n; ++i) std::snprintf(x, 3, "%02x", b[i]), s += x;
    return s;
  };
  // The reference pads both passwords to 32 bytes and repeats MD5 50 times for each key. It packs
  // the permissions as the literal -1060, so a change to kPdfPermissions has to be made here as
  // well.
  const std::string script = R"(
import hashlib, struct, sys
PAD = bytes.fromhex('28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A')
def rc4(key, data):
    s = list(range(256)); j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256; s[i], s[j] = s[j], s[i]
    i = j = 0; out = bytearray()
    for b in data:
        i = (i + 1) % 256; j = (j + s[i]) % 256; s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)
def rc4x20(key, data):
    for n in range(20): data = rc4(bytes(k ^ n for k in key), data)
    return data
pad = lambda p: (p + PAD)[:32]
owner = bytes.fromhex(sys.argv[1]); user = sys.argv[2].encode('latin-1'); fid = bytes.fromhex(sys.argv[3])
h = hashlib.md5(pad(owner)).digest()
for _ in range(50): h = hashlib.md5(h).digest()
o = rc4x20(h, pad(user))
k = hashlib.md5(pad(user) + o + struct.pack('<i', -1060) + fid).digest()
for _ in range(50): k = hashlib.md5(k).digest()
u = rc4x20(k, hashlib.md5(PAD + fid).digest()) + bytes(16)
print(o.hex(), k.hex(), u.hex())
)";
  std::string output;
  ASSERT_TRUE(RunTool({"/usr/bin/python3", "-c", script, hex(owner, 16), user, hex(fileId, 16)}, 60, &output));
  // The script prints the three values in hex with blanks between and a line feed at the end, so
  // one comparison covers them all.
  EXPECT_EQ(output, hex(o, 32) + " " + hex(key, 16) + " " + hex(u, 32) + "\n");
}

TEST(PdfDoc, EncryptedFilesOpenWithThePasswordOnly) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdftotext");
  const std::string folder = TempFolder();
  TPDFDoc_Options options;
  // The unbalanced parenthesis would break a writer that put the password unescaped into a literal
  // string.
  options.Password = "pass(word";
  options.Title = u"Secret title";
  options.Flags = pdoOutline;
  auto doc = RectanglePages(2, options);
  doc->Headings.push_back({u"Heading", 0});
  doc->HeadingDests.push_back({1, 0});
  doc->WriteOutline();
  const std::string path = Save(*doc, folder);
  ExpectQpdfCheck(path, options.Password);

  std::string output;
  ASSERT_TRUE(RunTool({"qpdf", "--password=" + options.Password, "--show-encryption", path}, 60, &output));
  EXPECT_NE(output.find("R = 4"), std::string::npos) << output;
  // The owner password is not the user password, so the permissions bind whoever opens the file.
  EXPECT_NE(output.find("Supplied password is user password"), std::string::npos) << output;
  EXPECT_NE(output.find("stream encryption method: AESv2"), std::string::npos) << output;
  EXPECT_NE(output.find("string encryption method: AESv2"), std::string::npos) << output;
  EXPECT_NE(output.find("P = -1060"), std::string::npos) << output;
  EXPECT_NE(output.find("modify annotations: not allowed"), std::string::npos) << output;
  EXPECT_NE(output.find("modify document assembly: not allowed"), std::string::npos) << output;
  EXPECT_NE(output.find("extract for any purpose: allowed"), std::string::npos) << output;
  ASSERT_TRUE(RunTool({"qpdf", "--show-xref", "--password=" + options.Password, path}, 60, &output));
  EXPECT_NE(output.find("1/0: uncompressed"), std::string::npos) << output;  // the catalog is regular
  ASSERT_TRUE(RunTool({"pdfinfo", "-upw", options.Password, path}, 60, &output));
  EXPECT_NE(output.find("Title:           Secret title"), std::string::npos) << output;
  EXPECT_TRUE(RunTool({"pdftotext", "-upw", options.Password, path, folder + "/out.txt"}, 60));
  // The wrong password has to make the tools fail. Without these two checks a file written with no
  // encryption could pass the opening test above.
  EXPECT_FALSE(RunTool({"pdftotext", "-upw", "wrong", path, folder + "/bad.txt"}, 60));
  EXPECT_FALSE(RunTool({"qpdf", "--password=wrong", "--check", path}, 60));

  // Every encrypted stream holds a vector and whole blocks: a multiple of 16, at least 32.
  const std::string bytes = FileText(path);
  int streams = 0;
  for (size_t at = bytes.find("/Length "); at != std::string::npos; at = bytes.find("/Length ", at + 1)) {
    // Goes back to the start of the object holding this length, so that the tests below can see
    // what kind of object it is.
    const size_t objStart = bytes.rfind(" 0 obj\n", at);
    // The cross-reference stream is left unencrypted, as a reader needs it before it can find the
    // key.
    if (bytes.substr(objStart, at - objStart).find("/Type/XRef") != std::string::npos) continue;
    if (bytes.substr(objStart, at - objStart).find("/CF<<") != std::string::npos) continue;  // the key lengths
    const int n = std::atoi(bytes.c_str() + at + 8);
    EXPECT_EQ(n % 16, 0);
    // The smallest case is the 16-byte vector and one padded block. 20 bytes of data pad to 32 and
    // make 48 with the vector.
    EXPECT_GE(n, 32);
    ++streams;
  }
  EXPECT_GE(streams, 4);  // two contents, the metadata and the object stream
  // The title must not be readable anywhere in the raw file, neither in the information dictionary
  // nor in the metadata.
  EXPECT_EQ(bytes.find("Secret title"), std::string::npos);
}

TEST(PdfDoc, PdfAHasItsMetadataAndOutputIntent) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  const std::string folder = TempFolder();
  TPDFDoc_Options options;
  options.Flags = pdoPdfA;
  // PDF/A forbids encryption, so the password has to be dropped. The qpdf check below passes none,
  // and the searches for /Encrypt confirm it.
  options.Password = "ignored for PDF/A";
  options.Title = u"T\u00E9st <&>";
  options.Author = u"A. Writer";
  options.Keywords = u"k1, k2";
  auto doc = RectanglePages(1, options);
  doc->CurrentPage = doc->Page(0);
  TPdfLinkAnnotation file;
  file.Action = plLaunch;
  // A blank, a slash and a two-byte UTF-8 letter: the URI expected at the end escapes the first
  // and the last and keeps the slash.
  file.FileSpecF = "sub dir/\xC3\xA9.rtf";
  doc->AddLinkAnnotation(file);
  const std::string path = Save(*doc, folder);
  ExpectQpdfCheck(path);
  std::string meta;
  ASSERT_TRUE(RunTool({"pdfinfo", "-meta", path}, 60, &meta));
  // The title passes through XML, so <, & and > have to come out as entities while the accented
  // letter stays UTF-8.
  for (const char* part : {"<pdfaid:part>3</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>",
                           "<rdf:li xml:lang=\"x-default\">T\xC3\xA9st &lt;&amp;&gt;</rdf:li>",
                           "<rdf:Seq><rdf:li>A. Writer</rdf:li></rdf:Seq>", "<pdf:Keywords>k1, k2</pdf:Keywords>",
                           "<xmp:CreateDate>", "id=\"W5M0MpCehiHzreSzNTczkc9d\"", "<?xpacket end=\"w\"?>"})
    EXPECT_NE(meta.find(part), std::string::npos) << part << "\n" << meta;
  TPdfRead pdf(path);
  std::string all;
  for (auto& [n, text] : pdf.Objects) all += text + "\n";
  const std::string intent =
      "/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB)/DestOutputProfile ";
  // The search text ends right before the object number, so NumberAfter yields the profile's
  // object and also proves that the catalog has the whole intent.
  const int icc = NumberAfter(pdf.Of(1), intent);
  ASSERT_GT(icc, 0) << pdf.Of(1);
  const std::string& profile = pdf.Of(icc);
  EXPECT_EQ(profile.rfind("/N 3/Filter/FlateDecode", 0), 0u);
  // Part of the ICC header: a monitor profile for RGB data with XYZ as connection space. It can be
  // read here because TPdfRead inflated the stream.
  EXPECT_NE(profile.find("mntrRGB XYZ "), std::string::npos);
  EXPECT_EQ(all.find("/Encrypt"), std::string::npos);
  EXPECT_EQ(pdf.Bytes.find("/Encrypt"), std::string::npos);
  // PDF/A does not allow launch actions, so the link to a file has to be rewritten as a URI
  // action.
  EXPECT_EQ(all.find("/Launch"), std::string::npos);
  EXPECT_NE(all.find("/S/URI/URI(file:sub%20dir/%C3%A9.rtf)"), std::string::npos) << all;
}

TEST(PdfDoc, ReplacesAnExistingFileOnlyWithACompleteOne) {
  const std::string folder = TempFolder();
  const std::string path = folder + "/old.pdf";
  {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // first save.
    std::ofstream(path, std::ios::binary) << "the old file";
  }
  // One round fails while the data is written, the other when the finished file is to take the old
  // one's name. In both the old file has to survive.
  for (TFileOp op : {foWrite, foRename}) {
    auto doc = RectanglePages(2, TPDFDoc_Options());
    TFileFaultScope faults({{op, 1, ENOSPC}});
    EXPECT_THROW(doc->SaveToFile(Utf8ToWide(path)), EInOutError);
    // Proves that the exception came from the planted fault. Were it never reached, the checks
    // below would say nothing about this step.
    EXPECT_EQ(faults.Fired(), 1);
    EXPECT_EQ(FileText(path), "the old file");
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  }
  // A document saves once: a second save would add its objects again.
  {
    auto doc = RectanglePages(1, TPDFDoc_Options());
    EXPECT_TRUE(doc->SaveToFile(Utf8ToWide(folder + "/once.pdf")));
    EXPECT_THROW(doc->SaveToFile(Utf8ToWide(folder + "/twice.pdf")), Exception);
    std::filesystem::remove(folder + "/once.pdf");
  }
  // A file that cannot be made: the message, false, nothing written.
  std::string shown;
  // The hook stands in for the dialog, so the test does not wait for a user, and 1 is its answer.
  // It refers to the local variable shown and therefore has to be removed before the test ends.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    shown = text;
    return 1;
  });
  auto doc = RectanglePages(1, TPDFDoc_Options());
  // The folder "missing" does not exist. This failure is reported by a message and false, unlike
  // the write and rename faults above, which throw.
  EXPECT_FALSE(doc->SaveToFile(Utf8ToWide(folder + "/missing/x.pdf")));
  SetMessageDlgHook(nullptr);
  EXPECT_NE(shown.find("Cannot create file \"" + folder + "/missing/x.pdf\"."), std::string::npos) << shown;
  // And a good save replaces it.
  auto good = RectanglePages(1, TPDFDoc_Options());
  EXPECT_TRUE(good->SaveToFile(Utf8ToWide(path)));
  EXPECT_EQ(FileText(path).substr(0, 8), "%PDF-1.7");
}

// The built-in sRGB profile is a profile that a colour engine accepts and that maps sRGB to itself.
TEST(PdfDoc, SrgbProfileOpensInAColourEngine) {
  const char* python = "/usr/bin/python3";
  // Only tries the import. Without the module the test fails under CI, where it must not go
  // unnoticed, and is skipped elsewhere.
  if (!RunTool({python, "-c", "from PIL import ImageCms"}, 60)) {
    if (RunningUnderCI()) FAIL() << "python3-pil is missing";
    GTEST_SKIP() << "python3-pil is missing";
  }
  const TResource res = FindResource("DAT", "SRGB2014");
  ASSERT_TRUE(res);
  // The resource is stored zlib-compressed, so it has to be unpacked before a colour engine can
  // read it.
  const std::string profile = Inflate(std::string_view(reinterpret_cast<const char*>(res.Data), res.Size));
  ASSERT_GT(profile.size(), 2000u);
  const std::string path = TempFolder() + "/srgb.icc";
  // The unnamed stream is closed at the end of the statement, so the profile is on disk before
  // Python opens it.
  std::ofstream(path, std::ios::binary) << profile;
  std::string output;
  ASSERT_TRUE(RunTool({python, "-c",
                       "import sys\nfrom PIL import Image, ImageCms\n"
                       "p = ImageCms.getOpenProfile(sys.argv[1])\n"
                       "t = ImageCms.buildTransform(p, ImageCms.createProfile('sRGB'), 'RGB', 'RGB')\n"
                       "px = ImageCms.applyTransform(Image.new('RGB', (1, 1), (200, 100, 50)), t).getpixel((0, 0))\n"
                       "print(p.profile.xcolor_space.strip(), p.profile.version, max(abs(a - b) for a, b in zip(px, (200, 100, 50))) <= 1)",
                       path},
                      60, &output));
  // The script prints the colour space, the profile version and whether each channel of (200, 100,
  // 50) came back within 1 of its value, which leaves room for rounding.
  EXPECT_EQ(output, "RGB 2.1 True\n");
}

// The creation time carries the zone offset: ahead of UTC with +, behind with -, Z at zero.
TEST(PdfDoc, CreationDateCarriesTheZoneOffset) {
  const char* old = getenv("TZ");
  // Copied because setenv below may invalidate the pointer from getenv. After that, old only tells
  // whether TZ was set at all.
  const std::string saved = old ? old : "";
  // POSIX writes the offset as what to add to local time to reach UTC, so its sign is the reverse
  // of the file's: XST-5:30 is ahead of UTC and gives +05'30'.
  const std::pair<const char*, const char*> zones[] = {
      {"XST-5:30", "+05'30')"}, {"YST+3", "-03'00')"}, {"UTC0", "Z)"}};
  const std::string folder = TempFolder();
  for (const auto& [tz, suffix] : zones) {
    SCOPED_TRACE(tz);
    setenv("TZ", tz, 1);
    // Makes the C library take up the new TZ before the save reads the clock.
    tzset();
    auto doc = RectanglePages(1, TPDFDoc_Options());
    const std::string path = Save(*doc, folder);
    TPdfRead pdf(path);
    const std::string& info = pdf.Of(2);
    const size_t date = info.find("/CreationDate(D:");
    ASSERT_NE(date, std::string::npos);
    // 16 is the length of "/CreationDate(D:" and 14 that of the digits from year to second. The
    // rest of the dictionary is compared, so the date also has to be its last entry.
    EXPECT_EQ(info.substr(date + 16 + 14), suffix) << info;
    std::string xmpSuffix = suffix;
    xmpSuffix.pop_back();
    // Turns the PDF form into the XMP one: "+05'30'" becomes "+05:30". A lone "Z" is the same in
    // both and is left as it is.
    if (xmpSuffix.size() > 1) xmpSuffix = xmpSuffix.substr(0, 3) + ":" + xmpSuffix.substr(4, 2);
    // Searches the raw file, so it also requires the metadata stream to be stored uncompressed.
    EXPECT_NE(pdf.Bytes.find(xmpSuffix + "</xmp:CreateDate>"), std::string::npos) << xmpSuffix;
  }
  // An unset TZ has to be removed again, since an empty value is not the same as none.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}
