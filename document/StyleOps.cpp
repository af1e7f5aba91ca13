// Applying styles: a style's paragraph format goes to whole paragraphs, and its character format
// is laid over their text without destroying the direct formatting the user gave parts of it;
// resetting text to its style; replacing the document's style list; redefining a style from
// the formatting at the caret.
#include <algorithm>
#include <vector>

#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "platform/rtl/Bytes.h"

namespace {


bool IsBlank(char16_t c) { return c <= 0x20 || c == 0x00A0 || (c >= 0x2000 && c <= 0x200B) || c == 0x3000; }

bool IsLinkField(const TField* f) { return f && f->Kind == fkField && f->Type == ftHyperlink; }
bool IsNoteReference(const TField* f) { return f && (f->Kind == fkNoteMark || f->Kind == fkNoteNumberMark); }

TCompoundFragment* TargetsOrCaret(const TDoc& doc, const TCompoundFragment* ranges, const TTextRange* range) {
  TCompoundFragment* f = ranges ? CloneFragment(*ranges) : range ? AcquireFragmentWithRange(*range) : AcquireFragment();
  f->Normalize();
  if (IsFragmentEmpty(f)) f->SetSingleRange(doc.Caret.Pos, doc.Caret.Pos);
  return f;
}

// One piece of a paragraph with the link and note-reference depths in force over it.
struct TStyleRun {
  int32_t Start, End;
  int32_t LinkDepth, NoteDepth;
};

}  // namespace

void TDoc::ApplyStyle(const TCompoundFragment* ranges, const TTextRange* range, int32_t style, uint8_t full,
                      const TCharFormat* charFormat, const TParFormat* parFormat) {
  const TStyle* s = Styles->StyleAt(style);
  if (!s) return;
  TPooledFragment targets(TargetsOrCaret(*this, ranges, range));
  if (!full) {
    TParFormat only = UndefinedParFormat;
    only.Set(TParFormat::Style, style);
    for (int32_t i = 0; i < targets->Count(); ++i) FormatParagraphs(nullptr, targets->Ranges(i), &only);
    return;
  }
  // What the style chain itself sets, and the style's effective formats.
  TCharFormat own, c;
  TParFormat p;
  s->GetFormats(&own, nullptr, sfUndefinedBase);
  s->GetFormats(&c, &p, sfListIndents);
  p.Set(TParFormat::Style, style);
  if (charFormat) c = *charFormat;
  if (parFormat) p = *parFormat;
  SetFlag(dsExplicitCaretFormat, false);

  for (int32_t ri = 0; ri < targets->Count(); ++ri) {
    const TTextRange target = *targets->Ranges(ri);
    const int32_t firstPar = std::max(0, target.Start.Pos.Par);
    const int32_t lastPar = std::min(target.End.Pos.Par, ParCount() - 1);
    int32_t linkDepth = 0, noteDepth = 0;
    if (firstPar != 0) {
      const TTextPos at{firstPar, 0};
      if (FindFieldOfTypeAt(at, ftHyperlink, nullptr) && !FindFieldOfTypeAt(at, ftTableOfContents, nullptr)) linkDepth = 1;
      if (FindFieldOfKindAt(at, fkNoteMark, nullptr) || FindFieldOfKindAt(at, fkNoteNumberMark, nullptr)) noteDepth = 1;
    }
    for (int32_t pi = firstPar; pi <= lastPar; ++pi) {
      TPar& par = *Par(pi);
      par.NormalizeCodes();
      // A drop cap keeps its own format: the paragraph's text starts after it.
      int32_t startPos = 0;
      if (TField* dropCap = GetParDropCap(pi)) {
        TTextRange r;
        if (CopyFieldRange(dropCap, r) && r.End.Pos.Par == pi) startPos = r.End.Pos.Offset;
      }
      const int32_t startByte = startPos > 0 ? GapByteOfPos(par, startPos) : 0;
      const TMemory& t = par.Text;

      // Which attributes vary over the text of the paragraph.
      TCharFormat running = FormatBeforeByte(par, startByte), first = UndefinedCharFormat;
      bool seen[kCharAttrCount] = {}, varying[kCharAttrCount] = {};
      auto onText = [&] {
        for (int i = 0; i < kCharAttrCount; ++i) {
          if (varying[i]) continue;
          if (!seen[i]) {
            first.Set(i, running.Get(i));
            seen[i] = true;
          } else if (first.Get(i) != running.Get(i)) {
            varying[i] = true;
          }
        }
      };
      bool inStretch = false;
      for (int32_t b = startByte; b + 2 <= t.Size;) {
        uint16_t u = GetLE16(t.Data + b);
        if (u != 0) {
          if (!inStretch && !IsBlank(u)) onText();
          inStretch = true;
          b += 2;
          continue;
        }
        inStretch = false;
        if (b + kInlineCodeSize > t.Size) break;
        uint8_t kind = t.Data[b + 2];
        if (IsFormatCodeKind(kind)) running.Set(kind, GetLE32s(t.Data + b + 3));
        if (kind == icShape) onText();
        b += kInlineCodeSize;
      }

      // Runs between the codes of links and note references.
      std::vector<TStyleRun> runs;
      int32_t runStart = startPos;
      ForEachInlineCode(t, startByte, startPos, [&](uint8_t kind, int32_t value, int32_t pos) {
        if (!IsFieldCodeKind(kind)) return;
        TField* f = HandleTo<TField>(static_cast<THandle32>(value));
        bool link = IsLinkField(f), note = IsNoteReference(f);
        if (!link && !note) return;
        if (pos > runStart) runs.push_back({runStart, pos, linkDepth, noteDepth});
        runStart = pos;
        int32_t step = kind == icFieldStart ? 1 : -1;
        if (link) linkDepth = std::max(0, linkDepth + step);
        if (note) noteDepth = std::max(0, noteDepth + step);
      });
      if (par.Length > runStart) runs.push_back({runStart, par.Length, linkDepth, noteDepth});

      const bool inToc = FindFieldOfTypeAt({pi, 0}, ftTableOfContents, nullptr) != nullptr;
      for (const TStyleRun& run : runs) {
        TCharFormat f = c;
        for (int i = 0; i < kCharAttrCount; ++i) {
          bool keepLink = run.LinkDepth > 0 && (i == caUnderline || i == caColor) && !inToc;
          bool keepNote = run.NoteDepth > 0 && i == caVertPos;
          bool keepVarying = varying[i] && own.Get(i) == kUndefined32;
          if (keepLink || keepNote || keepVarying) f.Set(i, kUndefined32);
        }
        TTextRange r = TextRange(pi, run.Start, pi, run.End);
        FormatFont(nullptr, &r, &f, 0);
      }
    }
    FormatParagraphs(nullptr, &target, &p);
  }
}

void TDoc::ReapplyStyles(const TCompoundFragment* ranges, const TTextRange* range, uint8_t charFlag) {
  TPooledFragment targets(TargetsOrCaret(*this, ranges, range));
  for (int32_t ri = 0; ri < targets->Count(); ++ri) {
    const TTextRange target = *targets->Ranges(ri);
    const int32_t lastPar = std::min(target.End.Pos.Par, ParCount() - 1);
    for (int32_t p = std::max(0, target.Start.Pos.Par); p <= lastPar;) {
      int32_t style = Par(p)->Format.Get(TParFormat::Style);
      int32_t q = p;
      while (q + 1 <= lastPar && Par(q + 1)->Format.Get(TParFormat::Style) == style) ++q;
      TTextRange run = TextRange(p, p == target.Start.Pos.Par ? target.Start.Pos.Offset : 0, q,
                                 q == target.End.Pos.Par ? target.End.Pos.Offset : ParLength(q));
      if (const TStyle* s = Styles->StyleAt(style)) {
        TCharFormat c;
        TParFormat pf;
        s->GetFormats(&c, &pf, sfListIndents);
        if (charFlag)
          FormatFont(nullptr, &run, &c, 0);
        else
          FormatParagraphs(nullptr, &run, &pf);
      }
      p = q + 1;
    }
  }
}

void TDoc::FormatStyleList(const TCompoundFragment* ranges, const TTextRange* range, TFormatStyleListInfo* info) {
  if (!info) return;
  std::unique_ptr<TFormatStyleListInfo> owned(info);
  // The info's lists stand for the document's lists of the same index; each that differs gives
  // its levels to the document's list as a recorded change.
  for (int32_t i = 0; i < info->Objects.Count && i < ListOfLists->Count; ++i) {
    auto* edited = dynamic_cast<TAutoList*>(info->Objects.Get<TObject>(i));
    auto* list = ListOfLists->Get<TAutoList>(i);
    if (!edited || list->SameAs(*edited, 0)) continue;
    auto* op = new TFmtAutoListOp();
    op->Doc = this;
    op->List = list;
    op->Held.reset(CloneAutoList(*edited));
    op->Execute();
  }
  const int32_t apply = info->StyleIndex;
  if (info->Styles && info->Styles->StyleCount() > 0) {
    auto* op = new TFmtStyleListOp();
    op->Doc = this;
    op->Info = std::move(owned);
    op->Nested.reset(BeginOperation(CurrentOp() ? CurrentOp()->Caption : 0));
    op->Execute();
  }
  if (apply >= 0) ApplyStyle(ranges, range, apply, 1, nullptr, nullptr);
  StoreSelectionInPostActions();
  if (!Flag(dsExplicitCaretFormat)) SetFlag(dsKeepCharFormat, false);
}

// A style updated from paragraphs of a list carries the indents of its list level. When
// paragraphs of another style without a list of its own share the list, the style gets its own
// copy of the list, so that they keep their indents; otherwise the list's level takes the new
// indents as a recorded change.
void TDoc::GiveStyleItsListIndents(int32_t style, int32_t basedOn, TParFormat& p) {
  TAutoList* list = ListOfFormat(p);
  if (!list) return;
  constexpr int FI = TParFormat::FirstIndent, LI = TParFormat::LeftIndent;
  int32_t level = p.Get(TParFormat::ListLevel);
  if (level == kUndefined32) level = 0;
  TParFormat base = DefaultParFormat;
  if (const TStyle* b = Styles->StyleAt(basedOn); b && basedOn != style) b->GetFormats(nullptr, &base, 0);
  const int32_t fi = p.Get(FI) != kUndefined32 ? p.Get(FI) : base.Get(FI);
  const int32_t li = p.Get(LI) != kUndefined32 ? p.Get(LI) : base.Get(LI);
  const int32_t index = list->UsedLevel(level);
  const TParFormat& own = list->Levels[index].ParFormat;
  const bool differs = own.Get(FI) != fi || own.Get(LI) != li;
  bool shared = false;
  for (int32_t i = 0; i < ParCount() && !shared; ++i) {
    const TPar& par = *Par(i);
    if (ListOfFormat(par.Format) != list || par.Format.Get(TParFormat::Style) == style) continue;
    const TStyle* other = par.GetStyle();
    shared = !other || !other->HasAutoList();
  }
  if (shared) {
    TAutoList* copy = AddList(CloneAutoList(*list));
    if (differs) {
      copy->Levels[index].ParFormat.Set(FI, fi);
      copy->Levels[index].ParFormat.Set(LI, li);
    }
    p.Set(TParFormat::List, static_cast<int32_t>(copy->Handle));
  } else if (differs) {
    auto* op = new TFmtAutoListOp();
    op->Doc = this;
    op->List = list;
    op->Held.reset(CloneAutoList(*list));
    op->Held->Levels[index].ParFormat.Set(FI, fi);
    op->Held->Levels[index].ParFormat.Set(LI, li);
    op->Execute();
  }
}

void TDoc::UpdateStyle(int32_t style, bool fullReapply) {
  if (style == -1) style = CurrentParFormat.Get(TParFormat::Style);
  const TStyle* s = Styles->StyleAt(style);
  if (!s) return;
  TParFormat p = CurrentParFormat;
  TCharFormat c = CurrentCharFormat;
  // Only what differs from the base goes into the style.
  if (const TStyle* base = Styles->StyleAt(s->BasedOn); base && s->BasedOn != style) {
    TCharFormat bc;
    TParFormat bp;
    base->GetFormats(&bc, &bp, 0);
    // What the base leaves open counts as the default, so that a paragraph without a list
    // does not give the style one.
    FillUndefinedParAttrs(bp, DefaultParFormat);
    FillUndefinedCharAttrs(bc, DefaultCharFormat);
    ClearEqualParAttrs(p, bp);
    ClearEqualCharAttrs(c, bc);
  } else {
    ClearEqualParAttrs(p, DefaultParFormat);
    ClearEqualCharAttrs(c, DefaultCharFormat);
  }
  if (s->IsHeading()) p.Set(TParFormat::OutlineLevel, s->BuiltinId - 1);
  p.Set(TParFormat::Style, style);
  GiveStyleItsListIndents(style, s->BasedOn, p);
  c.Language = kUndefined32;
  ClearParAttr(p, TParFormat::InTable);
  ClearParAttr(p, TParFormat::Collapsed);
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->Styles->Assign(*Styles);
  for (int32_t i = 0; i < info->Styles->StyleCount(); ++i) info->Styles->StyleAt(i)->IndexScratch = i;
  TStyle* copy = info->Styles->StyleAt(style);
  copy->ParFormat = p;
  copy->CharFormat = c;
  info->AddName(copy->Name);
  info->Options = fullReapply ? 4 : 2;
  FormatStyleList(nullptr, nullptr, info.release());
}

// ---------------------------------------------------------------------------------------------
// Headings in the selection

bool TDoc::RangesContainHeading(const TCompoundFragment& ranges) const {
  for (int32_t i = 0; i < ranges.Count(); ++i) {
    const TTextRange& r = *ranges.Ranges(i);
    for (int32_t p = std::max(0, r.Start.Pos.Par); p <= r.End.Pos.Par && p < ParCount(); ++p)
      if (const TStyle* s = Par(p)->GetStyle(); s && s->IsHeading()) return true;
  }
  return false;
}

bool TDoc::SelectionHasHeading() {
  TPooledFragment ranges(GetSelOrCaretParRanges());
  return RangesContainHeading(*ranges);
}
