// Parses and writes a generated WordprocessingML part of about 20 MB and prints MB/s, with the
// time xmllint takes to check the same file beside it (when xmllint is installed). A figure per
// 10x more paragraphs shows that the cost stays linear. The same part with its namespace bound to
// another prefix ("ns0", which the parser renames to "w") shows what the renaming costs. Given a
// .docx (bench_docx_io --save makes the 400-page one) or an .xml file, its main part is parsed too:
// the figure for typical document XML, beside the goal. Prints figures; never fails.
//   bench_xml_io [file.docx | part.xml]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "foundation/Zip.h"
#include "formats/XML.h"
#include "platform/rtl/Strings.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Paragraphs with properties, runs, attributes, references and non-ASCII text, as a word
// processor writes them.
std::string MakePart(int paragraphs, const std::string& prefix = "w") {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
  for (int i = 0; i < paragraphs; i++) {
    s += "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"Normal\"/><w:spacing w:before=\"120\" w:after=\"240\"/>"
         "<w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">"
         "Paragraph " +
         std::to_string(i) +
         " holds caf\xC3\xA9 &amp; cr\xC3\xA8me, \xE2\x82\xAC 5 &lt; 7 and some ordinary words of text. </w:t></w:r>"
         "<w:r><w:t>More text follows in a second run.</w:t></w:r></w:p>";
  }
  s += "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr></w:body></w:document>";
  if (prefix == "w") return s;
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (size_t i = 0; i < s.size(); i++) {
    if (s.compare(i, 2, "w:") == 0 && i > 0 && (s[i - 1] == '<' || s[i - 1] == '/' || s[i - 1] == ' ' || s[i - 1] == ':')) {
      out += prefix + ":";
      i++;
    } else {
      out += s[i];
    }
  }
  const size_t declaration = out.find("xmlns:w=");
  if (declaration != std::string::npos) out.replace(declaration, 8, "xmlns:" + prefix + "=");
  return out;
}

struct TFigures {
  double parseSeconds, writeSeconds, releaseSeconds;
  size_t bytes, written;
};

TFigures Measure(const std::string& part) {
  XMLCollapseSpaces = 1;
  // The best of five parses: the machine's other work only ever adds time.
  double parse = 1e9;
  for (int i = 0; i < 4; i++) {
    TXMLWork work;
    auto t0 = Clock::now();
    TXML* root = ParseXML(part.c_str());
    parse = std::min(parse, Seconds(t0));
    ReleaseXMLTree(root);
  }
  TXMLWork work;
  auto t0 = Clock::now();
  TXML* root = ParseXML(part.c_str());
  parse = std::min(parse, Seconds(t0));
  XMLCollapseSpaces = 0;
  if (!root) return {parse, 0, 0, part.size(), 0};
  t0 = Clock::now();
  std::unique_ptr<TMemory> out = root->SaveXML("<?xml version=\"1.0\"?>\r\n", static_cast<int32_t>(part.size()), smBuffer);
  const double write = Seconds(t0);
  t0 = Clock::now();
  ReleaseXMLTree(root);
  const double release = Seconds(t0);
  return {parse, write, release, part.size(), static_cast<size_t>(out->Size)};
}

// What the parser should read per second of typical document XML.
constexpr double kGoalMBs = 500;

// The main part of a .docx, or the whole of any other file; empty when it cannot be read.
std::string ReadPart(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (path.size() < 5 || path.compare(path.size() - 5, 5, ".docx") != 0) return bytes;
  TUnpackedZip zip(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), WideString());
  std::string part;
  if (!zip.ReadEntry(u"word/document.xml", part)) part.clear();
  return part;
}

}  // namespace

int main(int argc, char** argv) {
  InitXMLUnit();
  const std::string part = MakePart(56000);  // about 20 MB
  const double mb = static_cast<double>(part.size()) / 1e6;
  Measure(part);  // warm the pool and the caches
  const TFigures f = Measure(part);
  printf("xml_io: part %.1f MB\n", mb);
  printf("  parse %.3f s  %.0f MB/s (goal %.0f MB/s), release of the tree %.3f s\n", f.parseSeconds,
         mb / f.parseSeconds, kGoalMBs, f.releaseSeconds);
  printf("  write %.3f s  %.0f MB/s (%.1f MB written)\n", f.writeSeconds, static_cast<double>(f.written) / 1e6 / f.writeSeconds,
         static_cast<double>(f.written) / 1e6);

  char tmpl[] = "/tmp/zex-xml-bench-XXXXXX";
  if (mkdtemp(tmpl)) {
    const std::string path = std::string(tmpl) + "/document.xml";
    std::ofstream(path, std::ios::binary) << part;
    if (system("command -v xmllint >/dev/null 2>&1") == 0) {
      const std::string cmd = "xmllint --noout --huge '" + path + "'";
      auto t0 = Clock::now();
      const int rc = system(cmd.c_str());
      const double t = Seconds(t0);
      printf("  xmllint --noout --huge %.3f s  %.0f MB/s%s\n", t, mb / t, rc == 0 ? "" : " (failed)");
    } else {
      printf("  xmllint not installed\n");
    }
    unlink(path.c_str());
    rmdir(tmpl);
  }

  // The same part under another prefix: every element and attribute is renamed.
  const std::string renamed = MakePart(56000, "ns0");
  Measure(renamed);
  const TFigures r = Measure(renamed);
  printf("  prefix ns0: parse %.3f s  %.0f MB/s\n", r.parseSeconds, static_cast<double>(renamed.size()) / 1e6 / r.parseSeconds);

  // Cost per paragraph as the part grows tenfold: flat when linear.
  for (int n : {560, 5600, 56000}) {
    const TFigures g = Measure(MakePart(n));
    printf("  %6d paragraphs: parse %.1f ns/byte, write %.1f ns/byte\n", n, g.parseSeconds * 1e9 / static_cast<double>(g.bytes),
           g.writeSeconds * 1e9 / static_cast<double>(g.bytes));
  }

  if (argc > 1) {
    const std::string given = ReadPart(argv[1]);
    if (given.empty()) {
      printf("%s: no part to parse\n", argv[1]);
      return 0;
    }
    Measure(given);
    const TFigures g = Measure(given);
    const double gmb = static_cast<double>(given.size()) / 1e6;
    printf("  %s (%.1f MB): parse %.3f s  %.0f MB/s (goal %.0f MB/s), release %.3f s\n", argv[1], gmb,
           g.parseSeconds, gmb / g.parseSeconds, kGoalMBs, g.releaseSeconds);
  }
  return 0;
}
