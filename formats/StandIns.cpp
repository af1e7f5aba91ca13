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
#include "formats/WordWriter.h"
#include "formats/XML.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

// ----- The .docx writer's story -----------------------------------------------------------------
// Until the body writer lands: each paragraph becomes a w:p with its properties reduced against
// its style and one run of its text with the format its text begins with, followed by the
// section properties of the last section. A range with fields, notes, headers or footers, a
// second section, tables or pictures is refused before anything is put in place of the old file,
// so that no save reports success for a package with parts of the document missing.

namespace {

[[noreturn]] void RefuseDocxContent() {
  throw Exception(FormatMsg(SDocxContentNotWritableYet, {TFormatArg(Msg(SRichTextFormat + dfDocx))}));
}

bool HasHeaderFooterText(TDoc& doc, const TSection& section) {
  for (TField* container : section.HeaderFooter) {
    int32_t first = 0, last = 0;
    if (!container || !doc.ContainerParRange(container, first, last)) continue;
    if (first != last || doc.ParLength(first) > 1) return true;
  }
  return false;
}

void WriteStandInSectPr(const TSection& section, TXML& parent) {
  TXML& sectPr = parent.AddWChild("sectPr");
  const TPageParams& page = section.Page;
  TXML& pgSz = sectPr.AddWChild("pgSz");
  pgSz.AddWAttrInt("w", page.Width);
  pgSz.AddWAttrInt("h", page.Height);
  if (page.Landscape) pgSz.AddWAttr("orient", "landscape");
  TXML& pgMar = sectPr.AddWChild("pgMar");
  pgMar.AddWAttrInt("top", page.MarginTop);
  pgMar.AddWAttrInt("right", page.MarginRight);
  pgMar.AddWAttrInt("bottom", page.MarginBottom);
  pgMar.AddWAttrInt("left", page.MarginLeft);
  pgMar.AddWAttrInt("header", page.HeaderDistance);
  pgMar.AddWAttrInt("footer", page.FooterDistance);
  const TColumnSettings& cols = section.Columns;
  TXML& c = sectPr.AddWChild("cols");
  if (cols.LineBetween) c.AddWAttr("sep", "1");
  c.AddWAttrInt("space", cols.Spacing);
  if (cols.Count > 1) c.AddWAttrInt("num", cols.Count);
}

}  // namespace

void TDocxWriter::WriteStory(const TTextRange& range, TXML& parent) {
  if (Ctx.HasFootnotes || Ctx.HasEndnotes) RefuseDocxContent();
  const int32_t firstPar = std::max(range.Start.Pos.Par, 0);
  const int32_t lastPar = std::min(range.End.Pos.Par, Doc.ParCount() - 1);
  if (lastPar < firstPar) return;
  TSection* section = Doc.GetParSection(lastPar);
  if (Doc.GetParSection(firstPar) != section) RefuseDocxContent();
  if (section && HasHeaderFooterText(Doc, *section)) RefuseDocxContent();

  for (int32_t p = firstPar; p <= lastPar; p++) {
    TPar& par = *Doc.Par(p);
    if (!IsParAttrUndefined(par.Format, TParFormat::InTable) && par.Format.Get(TParFormat::InTable)) RefuseDocxContent();
    int32_t start = 0, end = 0;
    Doc.RangeSpanInPar(range, p, start, end);
    const TMemory& text = par.Text;
    const int32_t firstByte = start <= 0 ? 0 : par.PosToByte(start);
    const int32_t lastByte = end >= par.Length ? text.Size : par.PosToByte(end);

    // The paragraph's properties: what its style does not already give.
    TParFormat pf = par.Format;
    int32_t style = IsParAttrUndefined(pf, TParFormat::Style) ? 0 : pf.Get(TParFormat::Style);
    if (style < 0 || style >= static_cast<int32_t>(EffectivePar.size())) style = 0;
    if (!EffectivePar.empty()) {
      ClearEqualParAttrs(pf, EffectivePar[static_cast<size_t>(style)]);
      if (!IsParAttrUndefined(pf, TParFormat::FirstIndent) || !IsParAttrUndefined(pf, TParFormat::LeftIndent)) {
        CopyParAttr(pf, TParFormat::FirstIndent, par.Format);
        CopyParAttr(pf, TParFormat::LeftIndent, par.Format);
      }
      CopyParAttr(pf, TParFormat::Style, par.Format);
    }
    TXML& wp = parent.AddWChild("p");
    WriteParProps(pf, wp);

    // One run: the text with the format it begins with.
    TCharFormat cf = par.FormatBefore(firstByte);
    bool seenText = false;
    TXML* run = nullptr;
    WideString pending;
    auto ensureRun = [&]() -> TXML& {
      if (!run) {
        run = &wp.AddWChild("r");
        TCharFormat diff = cf;
        if (style < static_cast<int32_t>(EffectiveChar.size()))
          for (int a = 0; a < kCharAttrCount; a++)
            if (diff.Get(a) == EffectiveChar[static_cast<size_t>(style)].Get(a)) diff.Set(a, kUndefined32);
        WriteRunProps(diff, *run);
      }
      return *run;
    };
    auto flush = [&] {
      if (pending.empty()) return;
      ensureRun().AddWChild("t").Text = pending;
      pending.clear();
    };
    for (int32_t b = firstByte; b < lastByte;) {
      if (!IsInlineCodeAt(text, b)) {
        pending += static_cast<char16_t>(GetLE16(text.Data + b));
        seenText = true;
        b += 2;
        continue;
      }
      const uint8_t kind = InlineCodeKind(text, b);
      const int32_t value = InlineCodeValue(text, b);
      b += kInlineCodeSize;
      if (kind <= icLastFormat) {
        if (!seenText) cf.Set(kind, value);
        continue;
      }
      if (kind == icSectionBreak) {
        if (p != lastPar) RefuseDocxContent();
        continue;
      }
      if (kind != icSpecialChar) RefuseDocxContent();
      seenText = true;
      switch (value & 0xFF) {
        case scContainerBreak:
          break;
        case scNoBreakSpace:
          pending += u'\u00A0';
          break;
        case scTab:
          flush();
          ensureRun().AddWChild("tab");
          break;
        case scLineBreak:
        case scPageBreak:
        case scColumnBreak: {
          flush();
          TXML& br = ensureRun().AddWChild("br");
          if ((value & 0xFF) == scPageBreak) br.AddWAttr("type", "page");
          if ((value & 0xFF) == scColumnBreak) br.AddWAttr("type", "column");
          break;
        }
        case scNoBreakHyphen:
          flush();
          ensureRun().AddWChild("noBreakHyphen");
          break;
        case scOptionalHyphen:
          flush();
          ensureRun().AddWChild("softHyphen");
          break;
        default:
          RefuseDocxContent();
      }
    }
    flush();
    Ctx.ParCounter++;
    Ctx.UpdateSaveProgress();
  }
  // The last section's properties close the body, unless a selection is being saved.
  if (section && !SavingSelection() && lastPar == range.End.Pos.Par) WriteStandInSectPr(*section, parent);
}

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
