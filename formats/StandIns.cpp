// Stand-ins of the interchange formats: the parts of readers not built yet. Each does the least
// its callers need and is deleted by the work that builds the real thing.
#include <algorithm>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/Styles.h"
#include "files/ReadContext.h"
#include "formats/Docx.h"
#include "formats/WordBinary.h"
#include "formats/XML.h"
#include "foundation/ServicesStandIn.h"

// ----- .docx body: paragraphs with their properties and the text of their runs ------------------
// Tables, fields, notes, headers, footers, sections, bookmarks, hyperlinks and pictures are not
// read: their text is skipped. The whole body is one section that takes the note settings.

namespace {

constexpr int kToggleCharAttrs[] = {caBold, caItalic, caStrike, caDoubleStrike, caSmallCaps,
                                    caCaps, caShadow, caOutline, caEmboss,       caEngrave};

// The complete format of a run: its own properties over its character style, its paragraph
// style and the document defaults. A character style's toggle turns the value under it round.
TCharFormat RunFormat(TDocxReader& r, const TXML& rPr, int32_t parStyle) {
  TCharFormat base = UndefinedCharFormat;
  if (parStyle >= 0 && static_cast<size_t>(parStyle) < r.ParStyles.size())
    base = r.ParStyles[static_cast<size_t>(parStyle)].ResolvedChar;
  FillUndefinedCharAttrs(base, r.Ctx.DefCharFormat);
  FillUndefinedCharAttrs(base, DefaultCharFormat);
  TCharFormat f = UndefinedCharFormat;
  ReadDocxRunProps(f, rPr);
  const int32_t charStyle = f.CharStyle;
  if (charStyle >= 0 && static_cast<size_t>(charStyle) < r.CharStyles.size()) {
    TCharFormat style = r.CharStyles[static_cast<size_t>(charStyle)].ResolvedChar;
    for (int a : kToggleCharAttrs)
      if (style.Get(a) == 129) style.Set(a, (base.Get(a) == kUndefined32 ? 0 : base.Get(a) & 1) ^ 1);
    FillUndefinedCharAttrs(f, style);
  }
  FillUndefinedCharAttrs(f, base);
  return f;
}

void AppendRunText(TPar& par, const WideString& text) {
  size_t from = 0;
  for (size_t i = 0; i <= text.size(); i++) {
    const char16_t c = i < text.size() ? text[i] : 0;
    if (i < text.size() && c >= 32) continue;
    if (i > from) par.AppendText(WideStringView(text).substr(from, i - from));
    if (c == 9) par.AppendCode(icSpecialChar, scTab);
    from = i + 1;
  }
}

void ReadParagraph(TDocxReader& r, const TXML& p) {
  TDocReadContext& ctx = r.Ctx;
  TDoc& doc = r.Doc;
  r.DropCap = TDocxDropCap();
  DocxReadFlags |= drfInParagraph | drfBodyParProps;
  TParFormat pf = UndefinedParFormat;
  ReadDocxParProps(pf, p.FindWChild("pPr"), true);
  DocxReadFlags &= ~drfBodyParProps;
  int32_t style = pf.Get(TParFormat::Style);
  if (style == kUndefined32 || style < 0 || style >= doc.Styles->Count) style = 0;
  pf.Set(TParFormat::Style, style);
  if (static_cast<size_t>(style) < r.ParStyles.size())
    MergeParFormatWithTabs(pf, r.ParStyles[static_cast<size_t>(style)].ResolvedPar);
  DropClearedTabs(pf);
  FillUndefinedParAttrs(pf, ctx.DefParFormat);
  FillUndefinedParAttrs(pf, DefaultParFormat);
  if (pf.Get(TParFormat::List) == kUndefined32) pf.Set(TParFormat::List, 0);

  TPar& par = *ctx.CurPar;
  TCharFormat applied = DefaultCharFormat;
  for (int32_t i = 0; i < p.Count; i++) {
    const TXML& run = *p.Child(i);
    if (DocxElementKeyword(run) != dkR) continue;
    const TCharFormat f = RunFormat(r, run.FindWChild("rPr"), style);
    bool formatted = false;
    for (int32_t k = 0; k < run.Count; k++) {
      const TXML& e = *run.Child(k);
      const int32_t keyword = DocxElementKeyword(e);
      int32_t special = 0;
      switch (keyword) {
        case dkT:
          break;
        case dkTab:
          special = scTab;
          break;
        case dkBr: {
          std::string type;
          e.GetWAttr("type", type);
          special = type == "page" ? scPageBreak : type == "column" ? scColumnBreak : scLineBreak;
          break;
        }
        case dkNoBreakHyphen:
          special = scNoBreakHyphen;
          break;
        case dkSoftHyphen:
          special = scOptionalHyphen;
          break;
        default:
          if (e.Name == "w:cr") {
            special = scLineBreak;
            break;
          }
          continue;
      }
      if (keyword == dkT && e.Text.empty()) continue;
      if (!formatted) {
        AppendCharFormatCodes(par.Text, f, &applied);
        applied = f;
        formatted = true;
      }
      if (special)
        par.AppendCode(icSpecialChar, special);
      else
        AppendRunText(par, e.Text);
    }
  }
  par.AppendCode(icSpecialChar, scContainerBreak);
  par.Format = pf;
  par.TextChanged();
  TPar* next = CreatePar(&doc);
  doc.Paragraphs->Add(next);
  ctx.CurPar = next;
  DocxReadFlags &= ~drfInParagraph;
}

}  // namespace

void ReadDocxBlock(const TXML& body) {
  TDocxReader* r = CurrentDocxReader();
  if (!r) return;
  TDocReadContext& ctx = r->Ctx;
  if (TSection* section = ctx.FirstSection) {
    section->FootnoteOptions = r->FootnoteSettings;
    section->EndnoteOptions = r->EndnoteSettings;
  }
  for (int32_t i = 0; i < body.Count; i++) {
    const TXML& e = *body.Child(i);
    if (DocxElementKeyword(e) == dkP) ReadParagraph(*r, e);
    if (ctx.Progress) SetProgress(ctx.FileSize * (i + 1) / std::max<int32_t>(body.Count, 1));
  }
}

// ----- VML pictures: picture bullets give none yet ----------------------------------------------

TShape* ReadVmlPicture(const TXML&) { return nullptr; }

// ----- Word binary reader: styles, lists, sections, fields, notes, headers, bookmarks, pictures --
// Only the default style; no lists; no events (bookmarks, notes, headers and footers, text boxes),
// so only the main text is read; field codes are skipped and their results kept as text; sections
// keep the default properties; pictures and drawn objects are dropped.

void ReadWordBookmarks(TWordReader&) {}
void ReadWordNoteTables(TWordReader&) {}
void ReadWordLists(TWordReader&) {}
void ReadWordStyles(TWordReader& r) { r.Doc.Styles->EnsureDefaultStyle(); }
void ReadWordFieldTable(TWordReader&, int32_t) {}
bool WordStoryRead(TWordReader&, int32_t story) { return story == 0; }
void HandleWordEvents(TWordReader& r, int32_t) { r.NextEventCp = 0x1FFFFFFF; }

void HandleWordSpecialChar(TWordReader& r, char16_t c, int32_t) {
  const int32_t top = std::min(r.FieldDepth, 20) - 1;
  switch (c) {
    case 0x13:
      ++r.FieldDepth;
      if (r.FieldDepth <= 20) r.InFieldCode[r.FieldDepth - 1] = 1;
      break;
    case 0x14:
      if (top >= 0) r.InFieldCode[top] = 0;
      break;
    case 0x15:
      if (r.FieldDepth > 0) {
        if (top >= 0) r.InFieldCode[top] = 0;
        --r.FieldDepth;
      }
      break;
    default:
      break;
  }
}

void ApplyWordSectionProps(TWordReader&, TSection&, int32_t) {}
void AttachWordHeaders(TWordReader&) {}
void ApplyWordListSprm(TWordReader&, const TWordSprm&, TWordParProps&) {}
int32_t WordDocStyle(TWordReader&, int32_t) { return 0; }
