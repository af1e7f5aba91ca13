// Formatting operations: page settings of sections, paragraph and character formats, growing
// and shrinking one character attribute, shrinking the document by one page, stepping indents,
// spacing and list levels, and the format brush. Each runs inside an operation and records
// every change as a sub-operation; formats arrive with the attributes that are not to change
// undefined.
#include <algorithm>
#include <vector>

#include "document/FormatBrush.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Spelling.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Words.h"
#include "foundation/ConfigMan.h"
#include "foundation/Units.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"

namespace {

// The narrowest text column a page keeps between its margins.
constexpr int32_t kNarrowestColumn = 180;
// The automatic space before or after a paragraph, and what it counts as when stepped up.
constexpr int32_t kAutoSpacing = -20;
constexpr int32_t kAutoSpacingValue = 280;
constexpr int32_t kSpacingStep = 60;

// The targets of an operation: a copy of the list, or of the one range, sorted and merged.
TCompoundFragment* CopyTargets(const TCompoundFragment* ranges, const TTextRange* range) {
  TCompoundFragment* f = ranges ? CloneFragment(*ranges) : range ? AcquireFragmentWithRange(*range) : AcquireFragment();
  f->Normalize();
  return f;
}

bool Given8(uint8_t v) { return v != 0x80; }
bool Given32(int32_t v) { return v != kUndefined32; }

TTextRange ParsRange(const TDoc& doc, int32_t first, int32_t last) {
  return TextRange(first, 0, last, doc.ParLength(last));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The recording step of the character format

void TDoc::ApplyCharFormat(const TTextRange& range, const TCharFormat& format) {
  TTextRange r = range;
  NormalizeRangeBounds(r, false);
  if (IsTextRangeEmpty(r)) return;
  auto* op = new TFmtFontOp();
  op->Doc = this;
  op->FirstPar = r.Start.Pos.Par;
  op->StartOffset = r.Start.Pos.Offset;
  op->LastPar = r.End.Pos.Par;
  op->EndOffset = r.End.Pos.Offset;
  op->AppliedFormat = format;
  op->Execute();
  TPostActions& pa = GetPostActions();
  pa.Caret = Caret;
}

// ---------------------------------------------------------------------------------------------
// Page settings

void TDoc::ChangePageSettings(const TPageParams* params, const TTextRange* range) {
  if (!params) return;
  const TPageParams& given = *params;
  TList* sections = GetSectionsOfRangeOrSelection(range);
  auto* op = new TChgPageParamsOp();
  op->Doc = this;
  for (int32_t i = 0; i < sections->Count; ++i) {
    TSection* section = sections->Get<TSection>(i);
    TPageParams p = section->Page;
    // Each dimension with its two margins: all three given are taken; otherwise each margin
    // leaves the narrowest column between itself and the other margin.
    auto dimension = [](int32_t& size, int32_t& m1, int32_t& m2, int32_t gs, int32_t g1, int32_t g2) {
      if (Given32(gs) && Given32(g1) && Given32(g2)) {
        size = gs;
        m1 = g1;
        m2 = g2;
        return;
      }
      if (Given32(gs)) size = gs;
      if (Given32(g1)) m1 = std::max(0, std::min(g1, size - m2 - kNarrowestColumn));
      if (Given32(g2)) m2 = std::max(0, std::min(g2, size - m1 - kNarrowestColumn));
    };
    dimension(p.Width, p.MarginLeft, p.MarginRight, given.Width, given.MarginLeft, given.MarginRight);
    dimension(p.Height, p.MarginTop, p.MarginBottom, given.Height, given.MarginTop, given.MarginBottom);
    int32_t maxDistance = PercentOf(p.Height, 40);
    if (Given32(given.HeaderDistance)) p.HeaderDistance = std::min(given.HeaderDistance, maxDistance);
    if (Given32(given.FooterDistance)) p.FooterDistance = std::min(given.FooterDistance, maxDistance);
    if (Given8(given.MirrorMargins)) p.MirrorMargins = given.MirrorMargins;
    if (Given8(given.FacingPages)) p.FacingPages = given.FacingPages;
    if (Given8(given.TitlePage)) p.TitlePage = given.TitlePage;
    if (Given8(given.EndnotesAtDocEnd)) p.EndnotesAtDocEnd = given.EndnotesAtDocEnd;
    if (Given32(given.LineNumberInterval)) p.LineNumberInterval = given.LineNumberInterval;
    if (Given32(given.LineNumberDistance)) p.LineNumberDistance = given.LineNumberDistance;
    if (Given32(given.LineNumberStart)) p.LineNumberStart = given.LineNumberStart;
    if (Given8(given.LineNumberRestartKind())) p.SetLineNumberRestartKind(given.LineNumberRestartKind());
    if (Given8(given.Landscape)) {
      p.Landscape = given.Landscape;
      // Without an explicit size the page turns to match its orientation.
      if (!(Given32(given.Width) && Given32(given.Height))) {
        if ((p.Landscape == 0 && p.Height < p.Width) || (p.Landscape == 1 && p.Width < p.Height))
          std::swap(p.Width, p.Height);
        ClampPageParams(p);
      }
    }
    if (!(p == section->Page)) op->Add(section, p);
  }
  ReleaseList(sections);
  if (!op->Sections) {
    delete op;
    return;
  }
  op->Execute();
  GetPostActions().Caret = Caret;
}

// ---------------------------------------------------------------------------------------------
// Paragraph format

void TDoc::FormatParagraphs(const TCompoundFragment* ranges, const TTextRange* range, const TParFormat* format) {
  if (!format || IsParFormatUndefined(*format)) return;
  TPooledFragment targets(CopyTargets(ranges, range));
  for (int32_t r = 0; r < targets->Count(); ++r) {
    const TTextRange& target = *targets->Ranges(r);
    auto* op = new TFmtParsOp();
    op->Doc = this;
    for (int32_t p = std::max(0, target.Start.Pos.Par); p <= target.End.Pos.Par && p < ParCount(); ++p) {
      const TParFormat& have = Par(p)->Format;
      TParFormat want = *format;
      // A row-end paragraph takes the default format (keeping its place in the table) unless
      // the caller formats it on purpose.
      if (ParLength(p) == 1 && Par(p)->GetLastChar() == 0x0005 && !Flag(dsKeepRowEndFormat)) {
        want = DefaultParFormat;
        ClearParAttr(want, TParFormat::InTable);
      }
      std::vector<std::pair<int, int32_t>> entries;
      // The first-line and left indents change together: a left indent given alone is the
      // leftmost edge of the paragraph, and a first-line indent given alone keeps that edge.
      constexpr int FI = TParFormat::FirstIndent, LI = TParFormat::LeftIndent;
      int32_t f = have.Get(FI), l = have.Get(LI), F = want.Get(FI), L = want.Get(LI);
      int32_t newF = f, newL = l;
      if (!IsParAttrUndefined(want, FI) && !IsParAttrUndefined(want, LI)) {
        newF = F;
        newL = L;
      } else if (!IsParAttrUndefined(want, FI)) {
        newL = l + std::min(f, 0) - std::min(F, 0);
        newF = F;
      } else if (!IsParAttrUndefined(want, LI)) {
        newL = L - std::min(f, 0);
      }
      if (newF != f) entries.emplace_back(FI, newF);
      if (newL != l) entries.emplace_back(LI, newL);
      for (int i = TParFormat::LineSpacing; i < kParAttrCount; ++i) {
        if (i == TParFormat::Collapsed || IsParAttrUndefined(want, i)) continue;
        if (want.Get(i) != have.Get(i)) entries.emplace_back(i, want.Get(i));
      }
      if (entries.empty()) continue;
      op->Changes.AppendInt(p);
      op->Changes.AppendByte(static_cast<uint8_t>(entries.size()));
      for (const auto& [attr, value] : entries) op->Changes.AppendByteInt(static_cast<uint8_t>(attr), value);
    }
    if (op->Changes.Size == 0)
      delete op;
    else
      op->Execute();
  }
  StoreSelectionInPostActions();
}

// ---------------------------------------------------------------------------------------------
// Character format

void TDoc::FormatFont(const TCompoundFragment* ranges, const TTextRange* range, const TCharFormat* format,
                      uint8_t flags) {
  if (!format) return;
  TCharFormat f = *format;
  // An unchanged background comes as this value from the colour controls.
  if (f.BackColor == static_cast<int32_t>(0xFE000000u)) f.BackColor = kUndefined32;
  if (IsCharFormatUndefined(f)) return;
  // Attributes that exclude each other (undefined values are negative, so never "set").
  if (f.Strike > 0) f.DoubleStrike = 0;
  if (f.DoubleStrike > 0) f.Strike = 0;
  if (f.SmallCaps > 0) f.Caps = 0;
  if (f.Caps > 0) f.SmallCaps = 0;
  if (f.Shadow > 0 || f.Outline > 0) f.Emboss = f.Engrave = 0;
  if (f.Emboss > 0) f.Shadow = f.Outline = f.Engrave = 0;
  if (f.Engrave > 0) f.Shadow = f.Outline = f.Emboss = 0;

  TPooledFragment targets(CopyTargets(ranges, range));
  if (IsFragmentEmpty(targets.Get()) && ((EditOptions.Flags & efWholeWord) || Flag(dsWholeWordFormat))) {
    bool language = f.Language != kUndefined32;
    TTextSpan word;
    if (language && SpellingLinks().GetWordForCheck)
      SpellingLinks().GetWordForCheck(*this, Caret, word, nullptr);
    else
      GetWordAt(Caret, word);
    int32_t o = Caret.Pos.Offset;
    bool inside = word.Length > 0 && word.Par == Caret.Pos.Par && word.Offset < o && o < word.Offset + word.Length;
    bool atWord = Flag(dsWholeWordFormat) && language && word.Length > 0 && word.Par == Caret.Pos.Par &&
                  word.Offset <= o && o <= word.Offset + word.Length;
    if (inside || atWord)
      targets->SetRange(TextRange(word.Par, word.Offset, word.Par, word.Offset + word.Length));
    else if (Caret.Pos.Par >= 0 && Caret.Pos.Par < ParCount() && ParLength(Caret.Pos.Par) == 1)
      targets->SetRange(TextRange(Caret.Pos.Par, 0, Caret.Pos.Par, 1));
  }
  if (IsFragmentEmpty(targets.Get())) {
    // No text: the format waits at the caret for what is typed next.
    OverlayCharFormat(CurrentCharFormat, f);
    if (Flag(dsPaintingEnabled)) SetFlag(dsExplicitCaretFormat, true);
    // The reveal-formatting panel describes the caret's format anew.
    if (FormatIndex) FormatIndex->ForgetRanges();
    return;
  }
  if (Flag(dsExplicitCaretFormat)) FillUndefinedCharAttrs(f, CurrentCharFormat);
  for (int32_t i = 0; i < targets->Count(); ++i) ApplyCharFormat(*targets->Ranges(i), f);
  StoreSelectionInPostActions();
  if (flags & 1) GetPostActions().Selection->Reset();
}

// ---------------------------------------------------------------------------------------------
// Growing and shrinking one attribute

namespace {

int32_t SteppedValue(int attr, int32_t v, int32_t step) {
  int64_t r;
  if (attr == caSize) {
    if (step >= -1999 && step <= 1999) {
      r = int64_t{v} + step;
    } else if (step == 2000) {
      r = v;
      for (int32_t size : GeneralOptions.FontSizes)
        if (size > v) {
          r = size;
          break;
        }
    } else if (step == -2000) {
      r = v;
      for (int32_t size : GeneralOptions.FontSizes) {
        if (size > v) break;
        if (size < v) r = size;
      }
    } else {
      r = PercentOf(v, step - 2000);
    }
  } else if (attr == caSpacing) {
    r = int64_t{MulDiv(v, 1, 2)} * 2 + step;
  } else {
    r = int64_t{v} + step;
  }
  switch (attr) {
    case caSize:
      return static_cast<int32_t>(std::clamp<int64_t>(r, 2, 2000));
    case caSpacing:
      return static_cast<int32_t>(std::clamp<int64_t>(r, -20000, 20000));
    case caRaise:
      return static_cast<int32_t>(std::clamp<int64_t>(r, -1000, 1000));
    default:
      return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN + 1, INT32_MAX));
  }
}

struct TAttrRun {
  int32_t Start, End, Value;
};

// The runs of equal value of one attribute over positions [s, e) of a paragraph.
std::vector<TAttrRun> AttrRuns(const TPar& par, int attr, int32_t s, int32_t e) {
  std::vector<TAttrRun> runs;
  int32_t v = DefaultCharFormat.Get(attr);
  int32_t pos = 0;
  const TMemory& t = par.Text;
  auto position = [&] {
    if (pos >= s && pos < e) {
      if (!runs.empty() && runs.back().End == pos && runs.back().Value == v)
        runs.back().End = pos + 1;
      else
        runs.push_back({pos, pos + 1, v});
    }
    ++pos;
  };
  for (int32_t b = 0; b + 2 <= t.Size && pos < e;) {
    if (GetLE16(t.Data + b) != 0) {
      position();
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > t.Size) break;
    uint8_t kind = t.Data[b + 2];
    if (kind == attr) v = GetLE32s(t.Data + b + 3);
    if (IsObjectCodeKind(kind)) position();
    b += kInlineCodeSize;
  }
  return runs;
}

}  // namespace

void TDoc::GrowShrinkAttr(const TCompoundFragment* ranges, const TTextRange* range, int32_t attr, int32_t step) {
  if (attr < 0 || attr >= kCharAttrCount) return;
  TPooledFragment targets(CopyTargets(ranges, range));
  auto apply = [&](const TTextRange& r, int32_t value, const TCharFormat& current) {
    TCharFormat f = UndefinedCharFormat;
    f.Set(attr, value);
    ClearEqualCharAttrs(f, current);
    FormatFont(nullptr, &r, &f, 0);
  };
  if (IsFragmentEmpty(targets.Get())) {
    int32_t v = CurrentCharFormat.Get(attr);
    if (v == kUndefined32) v = DefaultCharFormat.Get(attr);
    TTextRange caret{};
    caret.Start = caret.End = Caret;
    apply(caret, SteppedValue(attr, v, step), CurrentCharFormat);
    return;
  }
  for (int32_t i = 0; i < targets->Count(); ++i) {
    const TTextRange r = *targets->Ranges(i);
    TCharFormat current;
    GetRangesCharFormat(nullptr, r, current);
    if (current.Get(attr) != kUndefined32) {
      apply(r, SteppedValue(attr, current.Get(attr), step), current);
      continue;
    }
    // Mixed: every run of one value steps from its own value.
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < ParCount(); ++p) {
      TPar& par = *Par(p);
      par.NormalizeCodes();
      int32_t s = p == r.Start.Pos.Par ? r.Start.Pos.Offset : 0;
      int32_t e = p == r.End.Pos.Par ? r.End.Pos.Offset : par.Length;
      for (const TAttrRun& run : AttrRuns(par, attr, s, e)) {
        TCharFormat f = UndefinedCharFormat;
        int32_t value = SteppedValue(attr, run.Value, step);
        if (value == run.Value) continue;
        f.Set(attr, value);
        TTextRange runRange = TextRange(p, run.Start, p, run.End);
        FormatFont(nullptr, &runRange, &f, 0);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Shrinking by one page

bool TDoc::ShrinkOnePage() {
  FormatAllPages();
  TFlagScope noRepaint(*this, dsNoSelectionRepaint);
  TFlagScope relayout(*this, dsRelayingOut);
  TFlagScope noPainting(*this, dsPaintingEnabled, false);
  TPooledFragment saved(CloneFragment(*Selection));
  TLinePos savedCaret = Caret;
  // The changes are taken back when no page goes, so they need an operation to collect them;
  // outside one, an operation of its own is opened (and closed, also when an exception passes).
  struct TOwnOperation {
    TDoc& Doc;
    std::unique_ptr<TOperation> Op;
    ~TOwnOperation() {
      if (Op) Doc.PopOperation();
    }
  } own{*this, nullptr};
  if (!CurrentOp()) own.Op.reset(BeginOperation(4));
  TOperation* op = CurrentOp();
  const int32_t first = op->Count;
  TTextRange body;
  SetRangeToPart(0, body);
  bool removed = false;
  for (;;) {
    SelectRange(body.Start.Pos.Par, body.Start.Pos.Offset, body.End.Pos.Par, body.End.Pos.Offset, 1 | 2);
    if (CurrentCharFormat.Size == 2) {
      for (int32_t i = op->Count - 1; i >= first; --i) {
        op->SubOp(i)->Exchange();
        delete op->SubOp(i);
      }
      op->SetCount(first);
      FormatAllPages();
      break;
    }
    int32_t pages = PageCount();
    GrowShrinkAttr(Selection, nullptr, caSize, -1);
    FormatAllPages();
    if (PageCount() != pages) {
      removed = true;
      break;
    }
  }
  Selection->Assign(*saved);
  Caret = savedCaret;
  SelectionChanged();
  StoreSelectionInPostActions();
  return removed;
}

// ---------------------------------------------------------------------------------------------
// Paragraph steps

namespace {

// Gives a single-level list the nine levels of the first multi-level gallery list whose levels
// are all bullets, or all numbers, as the list's level 0 is; level 0 takes the paragraph's
// indents and each further level stands 360 twips further in. Recorded as a list change; false
// when the gallery has no such list.
bool TakeGalleryLevels(TDoc& doc, TAutoList& list, const TParFormat& have) {
  LoadListGallery(0);
  const bool bullets = list.IsLevelBullet(0);
  for (TAutoList* g : ListGalleryLists()) {
    if (!g || g->SingleLevel) continue;
    bool fits = true;
    for (int i = 0; i < 9 && fits; ++i) fits = g->IsLevelBullet(i) == bullets;
    if (!fits) continue;
    auto* op = new TFmtAutoListOp();
    op->Doc = &doc;
    op->List = &list;
    op->Held.reset(CloneAutoList(*g));
    for (int i = 0; i < 9; ++i) {
      TParFormat& f = op->Held->Levels[i].ParFormat;
      f.Set(TParFormat::FirstIndent, have.Get(TParFormat::FirstIndent));
      f.Set(TParFormat::LeftIndent, have.Get(TParFormat::LeftIndent) + 360 * i);
    }
    op->Execute();
    return true;
  }
  return false;
}

}  // namespace

void TDoc::StepParagraphs(const TCompoundFragment* ranges, const TTextRange* range, uint8_t subKind, int32_t amount) {
  if (subKind > 7) return;
  constexpr int FI = TParFormat::FirstIndent, LI = TParFormat::LeftIndent;
  const bool levels = subKind >= 6;
  // The value a run of paragraphs shares.
  auto key = [&](int32_t p) -> std::pair<int32_t, int32_t> {
    const TParFormat& f = Par(p)->Format;
    switch (subKind) {
      case 0:
      case 1:
        return {f.Get(FI), f.Get(LI)};
      case 2:
      case 3:
        return {f.Get(TParFormat::SpaceBefore), 0};
      case 4:
      case 5:
        return {f.Get(TParFormat::SpaceAfter), 0};
      default:
        return {f.Get(TParFormat::List), f.Get(TParFormat::ListLevel)};
    }
  };
  TPooledFragment targets(CopyTargets(ranges, range));
  for (int32_t r = 0; r < targets->Count(); ++r) {
    const TTextRange target = *targets->Ranges(r);
    int32_t last = std::min(target.End.Pos.Par, ParCount() - 1);
    for (int32_t p = std::max(0, target.Start.Pos.Par); p <= last;) {
      TSection* section = GetParSection(p);
      int32_t q = p;
      while (q + 1 <= last && key(q + 1) == key(p) && (levels || GetParSection(q + 1) == section)) ++q;
      const TParFormat& have = Par(p)->Format;
      TParFormat want = UndefinedParFormat;
      const TTextRange run = ParsRange(*this, p, q);
      const int32_t textWidth = std::max(0, section->Page.TextWidth);
      switch (subKind) {
        case 0: {
          // The left indent moves; the first line moves with it.
          int32_t f = have.Get(FI), l = have.Get(LI) + amount;
          if (f < 0 && l < -f)
            l = -f;
          else
            l = std::clamp(l, 0, textWidth);
          want.Set(FI, f);
          want.Set(LI, l);
          break;
        }
        case 1: {
          // The first line keeps its place.
          int32_t position = have.Get(LI) + have.Get(FI);
          int32_t l = std::clamp(have.Get(LI) + amount, 0, textWidth);
          want.Set(LI, l);
          want.Set(FI, position - l);
          break;
        }
        case 2:
        case 4: {
          int attr = subKind == 2 ? TParFormat::SpaceBefore : TParFormat::SpaceAfter;
          int32_t v = have.Get(attr);
          want.Set(attr, v == kAutoSpacing ? 0 : std::max(0, v - kSpacingStep));
          break;
        }
        case 3:
        case 5: {
          int attr = subKind == 3 ? TParFormat::SpaceBefore : TParFormat::SpaceAfter;
          int32_t v = have.Get(attr);
          if (v == kAutoSpacing) v = kAutoSpacingValue;
          want.Set(attr, std::min(v + kSpacingStep, section->Page.Height * 4 / 10));
          break;
        }
        default: {
          int32_t listHandle = have.Get(TParFormat::List);
          int32_t level = have.Get(TParFormat::ListLevel);
          if (level == kUndefined32) level = 0;
          TAutoList* list = ListOfFormat(have);
          int32_t newLevel = level + (subKind == 7 ? 1 : -1);
          if (!list || newLevel < 0 || newLevel > 8) break;
          const TStyle* style = Par(p)->GetStyle();
          if (style && style->HasAutoList()) {
            int32_t styleIndex = Styles->IndexOfListStyle(listHandle, newLevel);
            if (styleIndex >= 0) {
              ApplyStyle(nullptr, &run, styleIndex, 1, nullptr, nullptr);
              break;
            }
          }
          // A single-level list going deeper takes its further levels from the first gallery
          // list of the same kind (all bullets or all numbers), indented from the paragraph on.
          if (list->SingleLevel && newLevel != 0 && !TakeGalleryLevels(*this, *list, have)) break;
          want.Set(TParFormat::ListLevel, newLevel);
          TParFormat levelFormat = list->Level(newLevel).ParFormat;
          // Indents every paragraph of that list and level agrees on win over the level's own.
          bool any = false, same = true;
          std::pair<int32_t, int32_t> pair{};
          for (int32_t i = 0; i < ParCount() && same; ++i) {
            const TParFormat& g = Par(i)->Format;
            if (g.Get(TParFormat::List) != listHandle || g.Get(TParFormat::ListLevel) != newLevel) continue;
            std::pair<int32_t, int32_t> own{g.Get(FI), g.Get(LI)};
            if (any && own != pair) same = false;
            pair = own;
            any = true;
          }
          if (any && same) {
            levelFormat.Set(FI, pair.first);
            levelFormat.Set(LI, pair.second);
          }
          FillUndefinedParAttrs(want, levelFormat);
          break;
        }
      }
      if (!IsParFormatUndefined(want)) FormatParagraphs(nullptr, &run, &want);
      p = q + 1;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The format brush

void TDoc::ApplyFormatBrush() {
  const TFormatBrush& brush = FormatBrush();
  TPooledFragment targets(GetSelOrCaretParRanges());
  if (!brush.StyleName.empty()) {
    int32_t style = Styles->IndexOfDisplayName(brush.StyleName);
    if (style >= 0) ApplyStyle(targets.Get(), nullptr, style, 1, nullptr, nullptr);
    return;
  }
  FormatFont(Selection, nullptr, &brush.CharFormat, 0);
  if (!IsParFormatUndefined(brush.ParFormat)) FormatParagraphs(targets.Get(), nullptr, &brush.ParFormat);
  if (!brush.Rows.empty()) ApplyBrushRows(brush.Rows, brush.Kind);
}
