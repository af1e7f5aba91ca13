// Stand-ins of the interchange formats: the parts of readers not built yet. Each does the least
// its callers need and is deleted by the work that builds the real thing.
#include <algorithm>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/TextPos.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "formats/DocxWriter.h"
#include "formats/EpubInternal.h"
#include "formats/WordWriter.h"
#include "formats/XML.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

// ----- EPUB export ------------------------------------------------------------------------------
// Tables, pictures, rules and symbol images get their own writers with the next EPUB work. Until
// then a table is written as its cells' paragraphs, a picture as nothing, a rule as a plain rule
// and a symbol character as its private-use text.
void WriteEpubTable(int32_t firstSeg, int32_t endSeg, const std::function<void(int32_t, int32_t)>& writeParagraphs) {
  writeParagraphs(firstSeg, endSeg);
}

std::string WriteEpubPicture() { return std::string(); }

std::string WriteEpubRule() { return "<hr/>"; }

WideString SymbolGlyphImage(char16_t c) { return WideString(1, c < 256 ? static_cast<char16_t>(0xF000 + c) : c); }

// ----- Word binary writer: the text pass --------------------------------------------------------
// Writes the main story's paragraphs with their character runs and paragraph properties. What
// the file's later tables carry (fields, notes, headers and footers, further sections, tables,
// lists, pictures and drawn objects) is refused with a message before anything is written, so a
// save never reports success for a file with parts missing.

namespace {

bool WordTextNeedsLaterParts(TWordDocWriter& w, const TTextRange& range, std::string& what) {
  TDoc& doc = w.Doc;
  if (doc.StoryCounts[3] > 0) {
    what = "headers or footers";
    return true;
  }
  if (doc.Sections)
    for (int32_t i = 0; i < doc.Sections->Count; ++i)
      for (TField* slot : doc.Sections->Get<TSection>(i)->HeaderFooter)
        if (slot) {
          what = "headers or footers";
          return true;
        }
  const int32_t last = range.End.Pos.Par;
  for (int32_t p = range.Start.Pos.Par; p <= last && p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    if (const TAutoList* list = ListOfFormat(par.Format)) {
      const int32_t level = par.Format.Get(TParFormat::ListLevel);
      if (list->Level(level == kUndefined32 ? 0 : std::clamp(level, 0, 8)).NumberStyle != 255) what = "numbered or bulleted lists";
    }
    if (par.Format.Get(TParFormat::InTable) == 1) what = "tables";
    if (par.Anchored && par.Anchored->Count > 0) what = "pictures or drawn objects";
    for (int32_t b = 0; b < par.Text.Size && what.empty();) {
      if (!IsInlineCodeAt(par.Text, b)) {
        b += 2;
        continue;
      }
      const uint8_t kind = InlineCodeKind(par.Text, b);
      const int32_t value = InlineCodeValue(par.Text, b);
      if (kind == icFieldStart || kind == icFieldEnd) what = "fields";
      if (kind == icSpecialChar && value == scNoteMark) what = "footnotes or endnotes";
      if (kind == icCellEnd || kind == icRowEnd) what = "tables";
      if (kind == icShape) what = "pictures or drawn objects";
      if (kind == icSectionBreak && p != last) what = "more than one section";
      b += kInlineCodeSize;
    }
    if (!what.empty()) return true;
  }
  return false;
}

char16_t WordSpecialChar(int32_t value) {
  switch (value) {
    case scContainerBreak:
      return 0x0D;
    case scColumnBreak:
      return 0x0E;
    case scLineBreak:
      return 0x0B;
    case scPageBreak:
      return 0x0C;
    case scTab:
      return 0x09;
    case scNoBreakSpace:
      return 0xA0;
    case scNoBreakHyphen:
      return 0x1E;
    case scOptionalHyphen:
      return 0x1F;
    default:
      return 0;
  }
}

}  // namespace

int32_t WriteWordMainStory(TWordDocWriter& w) {
  TDoc& doc = w.Doc;
  const TTextRange& range = w.Ctx.Options.Range;
  std::string what;
  if (WordTextNeedsLaterParts(w, range, what))
    throw Exception(FormatMsg(SWordPartsNotWritableYet, {TFormatArg(Utf8ToWide(what))}));
  const int32_t first = range.Start.Pos.Par, last = std::min(range.End.Pos.Par, doc.ParCount() - 1);
  for (int32_t p = first; p <= last; ++p) {
    TPar& par = *doc.Par(p);
    const int32_t from = p == first ? range.Start.Pos.Offset : 0;
    const int32_t to = p == range.End.Pos.Par ? std::min(range.End.Pos.Offset, par.Length) : par.Length;
    if (p > first && p == range.End.Pos.Par && to == 0) break;
    const int32_t style = std::max(0, par.Format.Get(TParFormat::Style) == kUndefined32 ? 0 : par.Format.Get(TParFormat::Style));
    const uint32_t parStart = w.FcMac;
    TCharFormat format;
    doc.GetParCharFormat(par, 0, format);
    uint32_t runStart = w.FcMac;
    auto closeRun = [&] {
      if (w.FcMac == runStart) return;
      w.FlushText();
      TCharFormat reduced = format;
      BuildRunChpx(w, reduced, style, w.Grpprl);
      w.AddChpxRun(runStart, w.FcMac, w.Grpprl);
      runStart = w.FcMac;
    };
    bool ended = false;
    int32_t pos = 0;
    for (int32_t b = 0; b < par.Text.Size && pos < to;) {
      if (!IsInlineCodeAt(par.Text, b)) {
        const char16_t c = static_cast<char16_t>(par.Text.Data[b] | par.Text.Data[b + 1] << 8);
        if (pos >= from) w.WriteChar(c);
        b += 2;
        ++pos;
        continue;
      }
      const uint8_t kind = InlineCodeKind(par.Text, b);
      const int32_t value = InlineCodeValue(par.Text, b);
      b += kInlineCodeSize;
      if (IsFormatCodeKind(kind)) {
        if (pos >= from) closeRun();
        format.Set(kind, value);
        continue;
      }
      if (!IsObjectCodeKind(kind)) continue;
      if (pos >= from) {
        if (kind == icSectionBreak || (kind == icSpecialChar && value == scContainerBreak)) {
          w.WriteChar(0x0D);
          ended = true;
        } else if (kind == icSpecialChar) {
          if (const char16_t c = WordSpecialChar(value)) w.WriteChar(c);
        }
      }
      ++pos;
    }
    // A range that stops inside the paragraph still ends it.
    if (!ended) w.WriteChar(0x0D);
    closeRun();
    w.FlushText();
    BuildParagraphPapx(w, par, w.Grpprl);
    MoveHugePapxToData(w, w.Grpprl);
    w.AddPapxRun(parStart, w.FcMac, w.Grpprl);
    ++w.BodyParagraphs;
    ++w.Ctx.ParCounter;
    w.Ctx.UpdateSaveProgress();
  }
  return w.CurrentCp();
}
