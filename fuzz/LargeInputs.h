// Inputs whose size a file controls, made at any count: RTF with many SHAPE fields, styles, based-on
// chains, notes, fonts, lists and paragraphs with tab stops of their own, and an enhanced metafile
// header with its description fields set.
// The fuzz seeds, the load-scaling tests and the reader benchmarks make them from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Bytes.h"

enum class TLargeRtf { ShapeFields, Styles, BasedOnChain, Footnotes, Fonts, Lists, TabStops };

struct TLargeRtfKind {
  TLargeRtf Kind;
  const char* Name;
};
inline constexpr TLargeRtfKind kLargeRtfKinds[] = {
    {TLargeRtf::ShapeFields, "SHAPE fields"}, {TLargeRtf::Styles, "styles"},
    {TLargeRtf::BasedOnChain, "based-on chain"}, {TLargeRtf::Footnotes, "footnotes"},
    {TLargeRtf::Fonts, "fonts"},                 {TLargeRtf::Lists, "lists"},
    {TLargeRtf::TabStops, "tab stops"}};

inline std::string LargeRtf(TLargeRtf kind, int count) {
  std::string s = "{\\rtf1\\ansi\\deff0";
  auto each = [&](auto add) {
    for (int i = 1; i <= count; ++i) add(std::to_string(i), std::to_string(i - 1));
  };
  switch (kind) {
    case TLargeRtf::ShapeFields:
      s += "{\\fonttbl{\\f0 Arial;}}\\pard ";
      each([&](const std::string&, const std::string&) { s += "{\\field{\\*\\fldinst SHAPE }{\\fldrslt x}}"; });
      break;
    case TLargeRtf::Styles:
      s += "{\\stylesheet";
      each([&](const std::string& n, const std::string&) { s += "{\\s" + n + " s" + n + ";}"; });
      s += "}\\pard\\s1 text";
      break;
    case TLargeRtf::BasedOnChain:
      // Each style toggles bold and italic on the one before it.
      s += "{\\stylesheet{\\s0 Normal;}";
      each([&](const std::string& n, const std::string& before) {
        s += "{\\s" + n + "\\sbasedon" + before + "\\b\\i\\keepn s" + n + ";}";
      });
      s += "}\\pard\\s" + std::to_string(count) + " text";
      break;
    case TLargeRtf::Footnotes:
      s += "\\pard ";
      each([&](const std::string& n, const std::string&) { s += "x{\\footnote note " + n + "}"; });
      break;
    case TLargeRtf::Fonts:
      s += "{\\fonttbl";
      each([&](const std::string& n, const std::string&) { s += "{\\f" + n + " Face" + n + ";}"; });
      s += "}\\pard\\f1 text";
      break;
    case TLargeRtf::Lists:
      s += "{\\*\\listtable";
      each([&](const std::string& n, const std::string&) {
        s += "{\\list\\listsimple{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
             "{\\levelnumbers\\'01;}}\\listid" + n + "}";
      });
      s += "}{\\*\\listoverridetable";
      each([&](const std::string& n, const std::string&) { s += "{\\listoverride\\listid" + n + "\\listoverridecount0\\ls" + n + "}"; });
      s += "}\\pard\\ls1 item\\par\\ls" + std::to_string(count) + " item";
      break;
    case TLargeRtf::TabStops:
      // Every paragraph has a pair of stops no other paragraph has.
      for (int i = 1; i <= count; ++i)
        s += "\\pard\\tx" + std::to_string(100 + i % 25000) + "\\tqr\\tx" + std::to_string(26000 + i / 25000 * 20) +
             " a\\tab b\\par";
      break;
  }
  return s + "\\par}";
}

// RTF whose size the file controls, a few hundred items of each kind (the reader once spent time
// on them that grew with the square of the count).
inline std::vector<std::string> LargeRtfSeeds(int count = 300) {
  std::vector<std::string> seeds;
  for (const TLargeRtfKind& k : kLargeRtfKinds) seeds.push_back(LargeRtf(k.Kind, count));
  return seeds;
}

// An enhanced metafile of a header and an end record, the header's description count and offset
// as given (the header is 108 bytes).
inline std::vector<uint8_t> MetafileWithDescription(uint32_t chars, uint32_t offset) {
  std::vector<uint8_t> b(108 + 20, 0);
  auto put = [&](size_t at, uint32_t v) { PutLE32(&b[at], v); };
  put(0, 1);                       // the header record
  put(4, 108);
  put(16, 100), put(20, 100);      // bounds
  put(32, 2540), put(36, 2540);    // frame: one inch
  put(40, 0x464D4520);             // signature
  put(44, 0x10000);                // version
  put(48, static_cast<uint32_t>(b.size()));
  put(52, 2);                      // records
  put(56, 1);                      // handles
  put(60, chars), put(64, offset);
  put(72, 96), put(76, 96);        // device size in pixels
  put(80, 25), put(84, 25);        // and in millimetres
  put(108, 14), put(112, 20);      // the end record
  put(120, 16), put(124, 20);
  return b;
}

// Enhanced metafile headers: two whose description offset points outside the header though they
// count no characters, then three sound ones.
inline std::vector<std::vector<uint8_t>> MetafileHeaderSeeds() {
  return {MetafileWithDescription(0, 108), MetafileWithDescription(0, 0xFFFFFFF0u), MetafileWithDescription(2, 104),
          MetafileWithDescription(0, 0), MetafileWithDescription(4, 92)};
}
