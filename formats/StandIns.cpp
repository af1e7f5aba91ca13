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
#include "platform/rtl/Handles.h"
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

// ----- Word binary writer: tables, lists and pictures ------------------------------------------
// Until the writer writes table rows, lists and picture bullets, pictures and drawn objects, a
// range that holds them is refused with a message before anything is written, so a save never
// reports success for a file with parts missing.

void RefuseWordPartsNotWritableYet(TWordDocWriter& w, const TTextRange& range) {
  TDoc& doc = w.Doc;
  std::string what;
  auto look = [&](int32_t first, int32_t last) {
    for (int32_t p = std::max(0, first); p <= last && p < doc.ParCount() && what.empty(); ++p) {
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
        if (kind == icCellEnd || kind == icRowEnd) what = "tables";
        if (kind == icShape) what = "pictures or drawn objects";
        if (kind == icFieldStart)
          if (const TField* f = HandleTo<TField>(static_cast<THandle32>(InlineCodeValue(par.Text, b))); f && f->Kind == fkAnchoredObject)
            what = "pictures or drawn objects";
        b += kInlineCodeSize;
      }
    }
  };
  // The save range and the stories written with it: notes, headers and footers.
  look(range.Start.Pos.Par, range.End.Pos.Par);
  if (doc.ParCount() > doc.StoryCounts[0]) look(doc.StoryCounts[0], doc.ParCount() - 1);
  if (!what.empty()) throw Exception(FormatMsg(SWordPartsNotWritableYet, {TFormatArg(Utf8ToWide(what))}));
}
