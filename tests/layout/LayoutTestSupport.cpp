/*
 * Builds documents in the test font, reads their broken lines back as text, and assembles lines
 * and boxes by hand. TestFontDoc registers the font before building, and Break lays out one
 * paragraph and returns it through LineTexts. AddLine fills a paragraph's list, and PlaceLine then
 * ties such a line to a box.
 */
#include "tests/layout/LayoutTestSupport.h"

#include <cstdlib>

#include "document/Fonts.h"
#include "document/Par.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"

TRegFont* LayoutTestFont() {
  // If the file cannot be added, the exception leaves the static unset, so the next call tries
  // again.
  static TRegFont* font = [] {
    if (!AddPrivateFontFile(ZEX_LAYOUT_TEST_FONT)) throw std::runtime_error("the layout test font is missing");
    // Fonts cached before the file was added must not stay in use.
    ClearSharedFonts();
    return FindInstalledFont(u"Zex Layout Test", 0);
  }();
  return font;
}

std::unique_ptr<TDoc> TestFontDoc(std::initializer_list<std::string_view> pars, std::string_view face, int32_t halfPoints) {
  LayoutTestFont();
  std::string dump;
  int i = 0;
  for (std::string_view p : pars)
    dump += "par " + std::to_string(i++) + " {Font=\"" + std::string(face) + "\"}{Size=" + std::to_string(halfPoints) +
            "}{Language=1033}" + std::string(p) + "{containerbreak}\n";
  return BuildDoc(dump);
}

std::vector<std::string> LineTexts(TPar& par) {
  std::vector<std::string> out;
  TPlainText plain(par);
  for (int32_t i = 0; i < par.LineCount(); ++i) {
    TLine* line = par.GetLine(i);
    WideString s;
    for (int32_t k = line->PosStart; k < line->PosStart + line->PosCount; ++k) {
      char16_t c = plain.Text[k];
      if (c == 0x02) continue;
      s.push_back(c == 0x0B ? u'_' : c == 0x0C ? u'~' : c == 0x0F ? u'^' : c);
    }
    out.push_back(WideToUtf8(s));
  }
  return out;
}

std::vector<std::string> Break(TDoc& doc, int32_t width, int32_t par) {
  TPar& p = *doc.Par(par);
  BreakIntoLines(p, 0, width, nullptr);
  return LineTexts(p);
}

TLine* AddLine(TPar& par, int32_t posStart, int32_t posCount, int32_t row) {
  TLine* line = NewLine(par);
  line->PosStart = posStart;
  line->PosCount = posCount;
  line->ByteStart = par.PosToByte(posStart);
  // Runs to the end byte of the last position. An empty line has no last position, so its length
  // is 0.
  line->ByteLength = posCount > 0 ? par.PosEndByte(posStart + posCount - 1) - line->ByteStart : 0;
  line->Index = par.LineCount();
  line->Row = row;
  EnsureList(par.Lines);
  par.Lines->Add(line);
  return line;
}

TBox* AddChildBox(TBox& parent, uint8_t kind, const TRect& bounds, uint32_t flags, uint8_t area) {
  TBox* box = NewBox(&parent, kind);
  box->Bounds = bounds;
  box->Flags = flags;
  box->Area = area;
  parent.Add(box);
  return box;
}

void PlaceLine(TBox& box, TLine& line) {
  EnsureList(box.Lines);
  line.Box = &box;
  // The slot is read before the Add, so the first line gets 0.
  line.BoxIndex = static_cast<uint16_t>(box.Lines->Count);
  box.Lines->Add(&line);
}

