// A writer of small Word 6/95 documents for tests and fuzz seeds: a "WordDocument" stream with a
// Word 6 FIB, 8-bit text, the font table, the bin tables with their FKP pages, the associated
// strings and, for the complex variant, a piece table; and a summary-information stream. The
// layout of the stream is handed back so that tests can damage chosen bytes and pack it again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Bytes.h"
#include "platform/rtl/Types.h"
#include "tests/support/CompoundFileWriter.h"

struct TWord6Run {
  std::string Text;  // 8-bit text in the code page of its font's character set
  bool Bold = false;
  int32_t Size = 0;   // half-points; 0 leaves the default
  int32_t Font = -1;  // index in the font table; -1 leaves the default
  bool Special = false;  // the special-character property (field characters, note marks)
  std::string Picture;   // a PICF block the run's character 1 shows (stored before the text)
};

struct TWord6Par {
  std::vector<TWord6Run> Runs;
  int32_t Alignment = -1;  // -1 leaves the default
  int32_t LeftIndent = INT32_MIN;  // INT32_MIN leaves the default
  std::string Sprms;  // more Word 6 paragraph sprms, as they stand
};

// A bookmark: its 8-bit name and the CPs it starts and ends at.
struct TWord6Bookmark {
  std::string Name;
  uint32_t Start = 0, End = 0;
};

struct TWord6Font {
  std::string Name;
  uint8_t CharSet = 0;
  std::string AltName;  // the alternate name, after the primary one
};

struct TWord6Spec {
  std::vector<TWord6Par> Pars;
  std::vector<TWord6Font> Fonts = {{"Times New Roman", 0, ""}};
  bool Complex = false;        // the text in two pieces of a piece table, stored out of order
  bool ShortBinTable = false;  // the character bin table lists only the first of two FKP pages
  std::string Title, Author;   // associated strings (and the summary stream's title)
  uint16_t Lid = 0x0409;
  // The header story's paragraphs (each text ends with an empty paragraph of its own), and which
  // texts the one section has (bits 0-5: even and odd header, even and odd footer, first-page
  // header and footer): one text per set bit, in that order.
  std::vector<TWord6Par> HeaderPars;
  std::vector<uint32_t> HeaderCps;  // the texts' starts in the header story, and its end
  uint8_t HeaderFlags = 0;
  std::vector<TWord6Bookmark> Bookmarks;
  std::vector<std::pair<uint32_t, uint8_t>> FieldBegins;  // the main story's field begins: CP, type
};

// Where the parts of the stream lie (stream offsets).
struct TWord6Layout {
  std::string Stream;
  uint32_t TextFc = 0, TextBytes = 0;
  uint32_t ChpPages[2] = {0, 0};  // page numbers (x 512)
  uint32_t PapPage = 0;
  uint32_t FontTableFc = 0, ChpBinFc = 0, PapBinFc = 0, ClxFc = 0, AssocFc = 0;
};

namespace word6writer {

inline void Put16(std::string& s, size_t at, uint32_t v) { PutLE16(&s[at], static_cast<uint16_t>(v)); }
inline void Put32(std::string& s, size_t at, uint32_t v) { PutLE32(&s[at], v); }
inline void Add16(std::string& s, uint32_t v) {
  char b[2];
  PutLE16(b, static_cast<uint16_t>(v));
  s.append(b, 2);
}
inline void Add32(std::string& s, uint32_t v) {
  char b[4];
  PutLE32(b, v);
  s.append(b, 4);
}
inline void PadTo(std::string& s, size_t multiple) {
  while (s.size() % multiple) s.push_back('\0');
}

// One FKP page of runs: their FC ranges and property bytes (CHPX: cb and sprms; PAPX: count
// word then istd and sprms). Paragraph pages take 7-byte BXs.
inline std::string FkpPage(const std::vector<std::pair<uint32_t, uint32_t>>& ranges, const std::vector<std::string>& props,
                           bool paragraph) {
  std::string page(512, '\0');
  const size_t crun = ranges.size();
  for (size_t i = 0; i < crun; ++i) Put32(page, 4 * i, ranges[i].first);
  if (crun) Put32(page, 4 * crun, ranges[crun - 1].second);
  size_t top = 511;
  const size_t entry = paragraph ? 7 : 1;
  for (size_t i = 0; i < crun; ++i) {
    const std::string& p = props[i];
    if (p.empty()) continue;  // offset 0: no properties
    size_t at = (top - p.size()) & ~size_t(1);
    memcpy(&page[at], p.data(), p.size());
    page[4 * (crun + 1) + entry * i] = static_cast<char>(at / 2);
    top = at;
  }
  page[511] = static_cast<char>(crun);
  return page;
}

}  // namespace word6writer

inline TWord6Layout BuildWord6Stream(const TWord6Spec& spec) {
  using namespace word6writer;
  TWord6Layout out;
  std::string& s = out.Stream;
  s.assign(0x400, '\0');
  // The text and its runs.
  std::string text;
  struct TRun {
    uint32_t From, To;
    std::string Chpx;
  };
  std::vector<TRun> chars;
  std::vector<TRun> pars;
  std::vector<TWord6Par> all = spec.Pars;
  all.insert(all.end(), spec.HeaderPars.begin(), spec.HeaderPars.end());
  uint32_t mainLength = 0;
  for (size_t pi = 0; pi < all.size(); ++pi) {
    const TWord6Par& p = all[pi];
    if (pi == spec.Pars.size()) mainLength = static_cast<uint32_t>(text.size());
    const uint32_t parFrom = static_cast<uint32_t>(text.size());
    for (const TWord6Run& r : p.Runs) {
      std::string chpx;
      if (r.Bold) chpx += std::string("\x55\x01", 2);
      if (r.Special || !r.Picture.empty()) chpx += std::string("\x75\x01", 2);
      if (!r.Picture.empty()) {
        chpx += std::string("\x44\x04", 2);
        Add32(chpx, static_cast<uint32_t>(s.size()));
        s += r.Picture;
      }
      if (r.Size > 0) {
        chpx.push_back(99);
        Add16(chpx, static_cast<uint32_t>(r.Size));
      }
      if (r.Font >= 0) {
        chpx.push_back(93);
        Add16(chpx, static_cast<uint32_t>(r.Font));
      }
      const uint32_t from = static_cast<uint32_t>(text.size());
      text += r.Text;
      chars.push_back({from, static_cast<uint32_t>(text.size()), chpx.empty() ? std::string() : std::string(1, char(chpx.size())) + chpx});
    }
    text.push_back('\r');
    chars.push_back({static_cast<uint32_t>(text.size() - 1), static_cast<uint32_t>(text.size()), std::string()});
    std::string papx;
    Add16(papx, 0);  // istd
    if (p.Alignment >= 0) papx += std::string(1, 5) + std::string(1, char(p.Alignment));
    if (p.LeftIndent != INT32_MIN) {
      papx.push_back(17);
      Add16(papx, static_cast<uint32_t>(p.LeftIndent));
    }
    papx += p.Sprms;
    if (papx.size() % 2) papx.push_back('\0');
    pars.push_back({parFrom, static_cast<uint32_t>(text.size()), std::string(1, char(papx.size() / 2)) + papx});
  }
  if (spec.HeaderPars.empty()) mainLength = static_cast<uint32_t>(text.size());
  // Complex files store the text in two pieces, the second half first.
  const uint32_t half = static_cast<uint32_t>(text.size() / 2);
  out.TextFc = static_cast<uint32_t>(s.size());
  out.TextBytes = static_cast<uint32_t>(text.size());
  auto fcOfCp = [&](uint32_t cp) {
    if (!spec.Complex) return out.TextFc + cp;
    const uint32_t secondLen = static_cast<uint32_t>(text.size()) - half;
    return cp < half ? out.TextFc + secondLen + cp : out.TextFc + (cp - half);
  };
  if (spec.Complex)
    s += text.substr(half) + text.substr(0, half);
  else
    s += text;
  PadTo(s, 512);
  // FKP pages. Character runs split over two pages at the middle run; paragraph runs in one.
  auto fcRanges = [&](const std::vector<TRun>& runs, size_t from, size_t to, std::vector<std::pair<uint32_t, uint32_t>>& r,
                      std::vector<std::string>& props) {
    for (size_t i = from; i < to; ++i) {
      // A complex file's run may cross the piece boundary: split it there.
      if (spec.Complex && runs[i].From < half && runs[i].To > half) {
        r.push_back({fcOfCp(runs[i].From), fcOfCp(half - 1) + 1});
        props.push_back(runs[i].Chpx);
        r.push_back({fcOfCp(half), fcOfCp(runs[i].To - 1) + 1});
        props.push_back(runs[i].Chpx);
      } else {
        r.push_back({fcOfCp(runs[i].From), fcOfCp(runs[i].To - 1) + 1});
        props.push_back(runs[i].Chpx);
      }
    }
  };
  // In FC order, as the pages want.
  auto byFc = [&](std::vector<std::pair<uint32_t, uint32_t>>& r, std::vector<std::string>& props) {
    std::vector<size_t> idx(r.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return r[a].first < r[b].first; });
    std::vector<std::pair<uint32_t, uint32_t>> r2;
    std::vector<std::string> p2;
    for (size_t i : idx) r2.push_back(r[i]), p2.push_back(props[i]);
    r = r2, props = p2;
  };
  std::vector<std::pair<uint32_t, uint32_t>> chRanges, paRanges;
  std::vector<std::string> chProps, paProps;
  fcRanges(chars, 0, chars.size(), chRanges, chProps);
  fcRanges(pars, 0, pars.size(), paRanges, paProps);
  byFc(chRanges, chProps);
  byFc(paRanges, paProps);
  // FKP pages hold contiguous ranges: fill gaps between ranges with empty runs.
  auto contiguous = [](std::vector<std::pair<uint32_t, uint32_t>>& r, std::vector<std::string>& props) {
    std::vector<std::pair<uint32_t, uint32_t>> r2;
    std::vector<std::string> p2;
    for (size_t i = 0; i < r.size(); ++i) {
      if (!r2.empty() && r2.back().second < r[i].first) r2.push_back({r2.back().second, r[i].first}), p2.push_back("");
      r2.push_back(r[i]);
      p2.push_back(props[i]);
    }
    r = r2, props = p2;
  };
  contiguous(chRanges, chProps);
  contiguous(paRanges, paProps);
  const size_t split = std::max<size_t>(1, chRanges.size() / 2);
  std::vector<std::pair<uint32_t, uint32_t>> ch1(chRanges.begin(), chRanges.begin() + std::min(split, chRanges.size())),
      ch2(chRanges.begin() + std::min(split, chRanges.size()), chRanges.end());
  std::vector<std::string> cp1(chProps.begin(), chProps.begin() + std::min(split, chProps.size())),
      cp2(chProps.begin() + std::min(split, chProps.size()), chProps.end());
  out.ChpPages[0] = static_cast<uint32_t>(s.size() / 512);
  s += FkpPage(ch1, cp1, false);
  out.ChpPages[1] = static_cast<uint32_t>(s.size() / 512);
  s += FkpPage(ch2, cp2, false);
  out.PapPage = static_cast<uint32_t>(s.size() / 512);
  s += FkpPage(paRanges, paProps, true);

  // The tables.
  out.FontTableFc = static_cast<uint32_t>(s.size());
  std::string fonts;
  Add16(fonts, 0);
  for (const TWord6Font& f : spec.Fonts) {
    std::string e(6, '\0');
    e[1] = 0;
    e[4] = static_cast<char>(f.CharSet);
    e[5] = static_cast<char>(f.AltName.empty() ? 0 : f.Name.size() + 1);
    e += f.Name;
    e.push_back('\0');
    if (!f.AltName.empty()) e += f.AltName + std::string(1, '\0');
    e[0] = static_cast<char>(e.size() - 1);
    fonts += e;
  }
  Put16(fonts, 0, static_cast<uint32_t>(fonts.size()));
  s += fonts;
  auto binTable = [&](const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& pages, const std::vector<uint32_t>& numbers) {
    std::string t;
    std::vector<uint32_t> bounds;
    for (const auto& p : pages) {
      if (p.empty()) continue;
      if (bounds.empty()) bounds.push_back(p.front().first);
      bounds.push_back(p.back().second);
    }
    for (uint32_t b : bounds) Add32(t, b);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) Add16(t, numbers[i]);
    return t;
  };
  out.ChpBinFc = static_cast<uint32_t>(s.size());
  std::string chpBin = spec.ShortBinTable ? binTable({ch1}, {out.ChpPages[0]})
                                          : binTable({ch1, ch2}, {out.ChpPages[0], out.ChpPages[1]});
  s += chpBin;
  out.PapBinFc = static_cast<uint32_t>(s.size());
  std::string papBin = binTable({paRanges}, {out.PapPage});
  s += papBin;
  std::string clx;
  if (spec.Complex) {
    out.ClxFc = static_cast<uint32_t>(s.size());
    clx.push_back(2);
    std::string plc;
    const uint32_t total = static_cast<uint32_t>(text.size());
    Add32(plc, 0);
    Add32(plc, half);
    Add32(plc, total);
    for (uint32_t cp : {0u, half}) {
      Add16(plc, 0);
      Add32(plc, fcOfCp(cp));
      Add16(plc, 0);
    }
    Add32(clx, static_cast<uint32_t>(plc.size()));
    clx += plc;
    s += clx;
  }
  out.AssocFc = static_cast<uint32_t>(s.size());
  std::string assoc;
  Add16(assoc, 0);
  for (int i = 0; i < 8; ++i) {
    const std::string& v = i == 2 ? spec.Title : i == 6 ? spec.Author : std::string();
    assoc.push_back(static_cast<char>(v.size()));
    assoc += v;
  }
  Put16(assoc, 0, static_cast<uint32_t>(assoc.size()));
  s += assoc;

  // Headers: the section table with the section's header flags, and the header table.
  std::string sed, hdd;
  if (!spec.HeaderPars.empty()) {
    const uint32_t sepx = static_cast<uint32_t>(s.size());
    Add16(s, 2);
    s.push_back(char(153));
    s.push_back(static_cast<char>(spec.HeaderFlags));
    Add32(sed, 0);
    Add32(sed, mainLength);
    Add16(sed, 0);
    Add32(sed, sepx);
    Add16(sed, 0);
    Add32(sed, 0);
    for (uint32_t cp : spec.HeaderCps) Add32(hdd, cp);
  }
  const uint32_t sedFc = static_cast<uint32_t>(s.size());
  s += sed;
  const uint32_t hddFc = static_cast<uint32_t>(s.size());
  s += hdd;
  // Bookmarks: names, starts (each naming its end) and ends.
  std::string names, bkf, bkl;
  if (!spec.Bookmarks.empty()) {
    Add16(names, 0);
    for (const TWord6Bookmark& b : spec.Bookmarks) {
      names.push_back(static_cast<char>(b.Name.size()));
      names += b.Name;
    }
    Put16(names, 0, static_cast<uint32_t>(names.size()));
    for (const TWord6Bookmark& b : spec.Bookmarks) Add32(bkf, b.Start);
    Add32(bkf, mainLength);
    for (size_t i = 0; i < spec.Bookmarks.size(); ++i) {
      Add16(bkf, static_cast<uint32_t>(i));
      Add16(bkf, 0);
    }
    for (const TWord6Bookmark& b : spec.Bookmarks) Add32(bkl, b.End);
    Add32(bkl, mainLength);
  }
  const uint32_t namesFc = static_cast<uint32_t>(s.size());
  s += names;
  const uint32_t bkfFc = static_cast<uint32_t>(s.size());
  s += bkf;
  const uint32_t bklFc = static_cast<uint32_t>(s.size());
  s += bkl;
  std::string fld;
  if (!spec.FieldBegins.empty()) {
    for (const auto& [cp, type] : spec.FieldBegins) Add32(fld, cp);
    Add32(fld, mainLength);
    for (const auto& [cp, type] : spec.FieldBegins) {
      fld.push_back(0x13);
      fld.push_back(static_cast<char>(type));
    }
  }
  const uint32_t fldFc = static_cast<uint32_t>(s.size());
  s += fld;

  // The FIB.
  Put16(s, 0x00, 0xA5DC);
  Put16(s, 0x02, 101);
  Put16(s, 0x06, spec.Lid);
  Put16(s, 0x0A, spec.Complex ? 0x0004 : 0);
  Put32(s, 0x18, out.TextFc);
  Put32(s, 0x1C, out.TextFc + out.TextBytes);
  Put32(s, 0x34, mainLength);
  Put32(s, 0x3C, out.TextBytes - mainLength);
  Put32(s, 0x88, sedFc);
  Put32(s, 0x8C, static_cast<uint32_t>(sed.size()));
  Put32(s, 0xB0, hddFc);
  Put32(s, 0xB4, static_cast<uint32_t>(hdd.size()));
  Put32(s, 0x100, namesFc);
  Put32(s, 0x104, static_cast<uint32_t>(names.size()));
  Put32(s, 0x108, bkfFc);
  Put32(s, 0x10C, static_cast<uint32_t>(bkf.size()));
  Put32(s, 0x110, bklFc);
  Put32(s, 0x114, static_cast<uint32_t>(bkl.size()));
  Put32(s, 0xD8, fldFc);
  Put32(s, 0xDC, static_cast<uint32_t>(fld.size()));
  Put32(s, 0xB8, out.ChpBinFc);
  Put32(s, 0xBC, static_cast<uint32_t>(chpBin.size()));
  Put32(s, 0xC0, out.PapBinFc);
  Put32(s, 0xC4, static_cast<uint32_t>(papBin.size()));
  Put32(s, 0xD0, out.FontTableFc);
  Put32(s, 0xD4, static_cast<uint32_t>(fonts.size()));
  Put32(s, 0x158, out.AssocFc);
  Put32(s, 0x15C, static_cast<uint32_t>(assoc.size()));
  if (spec.Complex) {
    Put32(s, 0x160, out.ClxFc);
    Put32(s, 0x164, static_cast<uint32_t>(clx.size()));
  }
  return out;
}

// A summary-information stream holding the code page (1252) and a title.
inline std::string Word6SummaryStream(const std::string& title) {
  using namespace word6writer;
  static const uint8_t kId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                  0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
  std::string section;
  Add32(section, 0);  // size, set below
  Add32(section, 2);
  std::string values;
  const uint32_t base = 8 + 16;
  Add32(section, 1);
  Add32(section, base);
  Add32(values, 2);
  Add16(values, 1252);
  Add16(values, 0);
  Add32(section, 2);
  Add32(section, base + static_cast<uint32_t>(values.size()));
  Add32(values, 30);
  Add32(values, static_cast<uint32_t>(title.size() + 1));
  values += title;
  values.push_back('\0');
  PadTo(values, 4);
  section += values;
  Put32(section, 0, static_cast<uint32_t>(section.size()));
  std::string s;
  Add16(s, 0xFFFE);
  Add16(s, 0);
  Add32(s, 0x00020004);
  s += std::string(16, '\0');
  Add32(s, 1);
  s.append(reinterpret_cast<const char*>(kId), 16);
  Add32(s, 48);
  s += section;
  return s;
}

// The stream packed into a compound file with the summary stream.
inline std::string PackWord6File(const std::string& stream, const std::string& title = "") {
  return WriteCompoundFile({{u"WordDocument", stream}, {u"\x05SummaryInformation", Word6SummaryStream(title)}}).Bytes;
}

inline std::string MakeWord6File(const TWord6Spec& spec) { return PackWord6File(BuildWord6Stream(spec).Stream, spec.Title); }
