// Formats at positions: the character format in force at a text position (with the adjustments
// that let typing after a link, a symbol, a note mark or a drop cap continue the surrounding
// text), the formats a list of ranges has in common, and the insertion formats around the
// caret or the selection.
#include <algorithm>
#include <vector>

#include "document/FormatBrush.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/Bytes.h"

void CharFormatAtParOffset(const TPar& par, int32_t offset, TCharFormat& out) {
  // The codes before the character ahead of the offset: at offset 0 those at the paragraph's
  // start, else those up to the character before the offset (not the ones after it).
  out = FormatBeforeByte(par, par.PosToByte(offset - 1));
}

void MergeCodesIntoCharFormat(const TMemory& text, int32_t first, int32_t end, bool mark, TCharFormat& rec) {
  end = std::min(end, text.Size);
  for (int32_t b = std::max(0, first); b + 2 <= end;) {
    if (GetLE16(text.Data + b) != 0) {
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > text.Size) break;
    uint8_t kind = text.Data[b + 2];
    if (IsFormatCodeKind(kind)) {
      int32_t v = GetLE32s(text.Data + b + 3);
      if (!mark)
        rec.Set(kind, v);
      else if (rec.Get(kind) != v)
        rec.Set(kind, kUndefined32);
    }
    b += kInlineCodeSize;
  }
}

void TDoc::GetParCharFormat(TPar& par, int32_t offset, TCharFormat& out) {
  par.NormalizeCodes();
  if (offset == 0x7FFFFFFF) offset = par.Length;
  CharFormatAtParOffset(par, offset, out);
  if (Flag(dsRawCharFormat) || !(par.Flags & pfHasFields)) return;
  const int32_t p = par.GetIndex();
  if (p < 0 || p >= ParCount() || Par(p) != &par) return;
  // Right after a drop cap the text after it gives the format.
  TTextRange r;
  if (par.Flags & pfDropCap)
    if (TField* dropCap = GetParDropCap(p); dropCap && CopyFieldRange(dropCap, r) && r.End.Pos.Par == p &&
                                            offset == r.End.Pos.Offset)
      CharFormatAtParOffset(par, ++offset, out);
  // Only a field that ends here (or starts the paragraph here) hands over the text's format.
  auto holding = [&](int32_t x, TTextRange* range) { return FindFieldAt({p, x}, range, nullptr, 255, -1); };
  TTextRange fr;
  const TField* field = holding(std::max(offset - 1, 0), &fr);
  if (!field || fr.End.Pos.Par != p) return;
  if (!((offset == 0 && fr.Start.Pos == TTextPos{p, 0}) || (offset > 0 && offset == fr.End.Pos.Offset))) return;
  // The text around the field: before it, else after it (over fields that follow directly).
  bool found = false;
  TCharFormat around;
  if (offset > 0 && fr.Start.Pos.Par == p && fr.Start.Pos.Offset > 0) {
    for (int32_t s = fr.Start.Pos.Offset; s > 0;) {
      TTextRange hr;
      if (!holding(s - 1, &hr)) {
        CharFormatAtParOffset(par, s, around);
        found = true;
        break;
      }
      if (hr.Start.Pos.Par != p || hr.Start.Pos.Offset >= s) break;
      s = hr.Start.Pos.Offset;
    }
  }
  if (!found) {
    int32_t t = fr.End.Pos.Offset;
    bool stop = false;
    for (TTextRange hr; holding(t, &hr);) {
      if (hr.End.Pos.Par != p || hr.End.Pos.Offset <= t) {
        stop = true;
        break;
      }
      t = hr.End.Pos.Offset;
    }
    if (!stop) {
      CharFormatAtParOffset(par, t + 1, around);
      found = true;
    }
  }
  if (!found) return;
  if (field->Kind == fkNoteMark || field->Kind == fkNoteNumberMark) {
    out.VertPos = around.VertPos;
  } else if (field->Kind == fkField && field->Type == ftSymbol) {
    out.Font = around.Font;
  } else if (field->Kind == fkField && field->Type == ftHyperlink) {
    out.Underline = around.Underline;
    out.Color = around.Color;
  }
}

void TDoc::GetCharFormat(int32_t par, int32_t offset, TCharFormat& out) {
  if (par < 0 || par >= ParCount()) {
    out = DefaultCharFormat;
    return;
  }
  GetParCharFormat(*Par(par), offset, out);
}

void TDoc::GetCharFormatAtRec(const TLinePos& pos, TCharFormat& out) { GetCharFormat(pos.Pos.Par, pos.Pos.Offset, out); }

int32_t TDoc::GetCharAttr(int32_t par, int32_t offset, int attr) {
  TCharFormat f;
  GetCharFormat(par, offset, f);
  return attr >= 0 && attr < kCharAttrCount ? f.Get(attr) : kUndefined32;
}

int32_t TDoc::GetCharAttrAtRec(const TLinePos& pos, int attr) { return GetCharAttr(pos.Pos.Par, pos.Pos.Offset, attr); }

void TDoc::SaveFormatsAroundRange(const TTextRange& range) {
  GetCharFormat(range.Start.Pos.Par, range.Start.Pos.Offset + 1, FormatAfterRangeStart);
  GetCharFormat(range.End.Pos.Par, range.End.Pos.Offset + 1, FormatAfterRangeEnd);
}

// ---------------------------------------------------------------------------------------------
// Common formats

namespace {

// The paragraphs of a range, with the range's part of each.
template <class F>
void ForEachRangePar(const TDoc& doc, const TCompoundFragment* ranges, const TTextRange& range, F f) {
  int32_t n = ranges ? ranges->Count() : 1;
  for (int32_t i = 0; i < n; ++i) {
    const TTextRange& r = ranges ? *ranges->Ranges(i) : range;
    for (int32_t p = std::max(0, r.Start.Pos.Par); p <= r.End.Pos.Par && p < doc.ParCount(); ++p) f(r, p);
  }
}

}  // namespace

void TDoc::GetRangesCharFormat(const TCompoundFragment* ranges, const TTextRange& range, TCharFormat& out) {
  bool first = true;
  ForEachRangePar(*this, ranges, range, [&](const TTextRange& r, int32_t p) {
    TPar& par = *Par(p);
    if (IsRowEndPar(p) || par.Length <= 1) return;
    par.NormalizeCodes();
    // The codes before the first character of the paragraph's part set its format: in later
    // paragraphs too, so that text formatted alike in every paragraph is not taken as mixed.
    int32_t b0 = par.PosToByte(p == r.Start.Pos.Par ? r.Start.Pos.Offset : 0);
    int32_t b1 = p == r.End.Pos.Par ? par.PosToByte(r.End.Pos.Offset - 1) : par.Text.Size;
    TCharFormat t = DefaultCharFormat;
    MergeCodesIntoCharFormat(par.Text, 0, b0, false, t);
    MergeCodesIntoCharFormat(par.Text, b0, b1, true, t);
    if (first)
      out = t;
    else
      MarkDifferingCharAttrs(out, t);
    first = false;
  });
  if (first) out = DefaultCharFormat;
}

void TDoc::GetRangesParFormat(const TCompoundFragment* ranges, const TTextRange& range, TParFormat& out) {
  bool first = true;
  ForEachRangePar(*this, ranges, range, [&](const TTextRange&, int32_t p) {
    if (IsRowEndPar(p)) return;
    const TParFormat& f = Par(p)->Format;
    if (first) {
      out = f;
      first = false;
      return;
    }
    for (int i = kParAttrCount - 1; i >= 0; --i)
      if (out.Get(i) != f.Get(i)) ClearParAttr(out, i);
  });
  if (first) out = DefaultParFormat;
}

// ---------------------------------------------------------------------------------------------
// The insertion formats

void TDoc::UpdateInsertionFormat(const TLinePos& at, uint8_t keep) {
  if (ParCount() == 0) return;
  TLinePos q = at;
  if (q.Pos.Par >= ParCount()) q.Pos = TTextPos{ParCount() - 1, ParLength(ParCount() - 1)};
  q.Pos.Par = std::max(0, q.Pos.Par);
  q.Pos.Offset = std::clamp(q.Pos.Offset, 0, ParLength(q.Pos.Par));
  const int32_t p = q.Pos.Par, o = q.Pos.Offset;
  // An insertion that names its own language holds the layout language for its length.
  const bool ownLanguage = Flag(dsTypingLanguageFromLayout) && KeyboardLanguage != 0;
  auto updateKeyboardLanguage = [&] {
    if (ownLanguage) return;
    if (uint32_t layout = ActiveKeyboardLayout()) KeyboardLanguage = static_cast<int32_t>(layout & 0xFFFF);
  };
  auto rawFormatAt = [&](int32_t par, int32_t offset, TCharFormat& f) {
    TFlagScope raw(*this, dsRawCharFormat);
    GetCharFormat(par, offset, f);
  };

  if (!keep && HasSelection()) {
    const TTextRange& s = *Selection->Ranges(0);
    if (Flag(dsKeepTypingFormat))
      GetCharFormat(s.End.Pos.Par, 0x7FFFFFFF, TypingFormat);
    else
      GetCharFormatAtRec(s.Start, TypingFormat);
    BeforeFormat = s.Start.Pos.Offset > 0 ? TypingFormat : DefaultCharFormat;
    TTextPos after = s.End.Pos;
    if (after.Offset >= ParLength(after.Par) && after.Par + 1 < ParCount()) after = TTextPos{after.Par + 1, 0};
    if (ParLength(after.Par) > after.Offset) ++after.Offset;
    GetCharFormat(after.Par, after.Offset, PositionFormat);
    TypingFormat.BackColor = CurrentCharFormat.BackColor != kUndefined32 ? CurrentCharFormat.BackColor : kAutoColor;
  } else if (!keep && q.Pos == Caret.Pos) {
    if (Flag(dsKeepTypingFormat) && !HasSelection())
      GetCharFormat(p, 0x7FFFFFFF, TypingFormat);
    else
      TypingFormat = CurrentCharFormat;
    updateKeyboardLanguage();
    // The field codes right after the caret.
    const TPar& par = *Par(p);
    bool fieldEnds = false, fieldStartsFirst = false;
    int32_t b = GapByteOfPos(par, o);
    for (bool firstCode = true; b + kInlineCodeSize <= par.Text.Size && IsInlineCodeAt(par.Text, b) &&
                                IsFieldCodeKind(InlineCodeKind(par.Text, b));
         b += kInlineCodeSize, firstCode = false) {
      TField* f = HandleTo<TField>(static_cast<THandle32>(InlineCodeValue(par.Text, b)));
      if (InlineCodeKind(par.Text, b) == icFieldStart) {
        fieldStartsFirst |= firstCode;
      } else if (f && (f->Kind == fkField || f->Kind == fkNoteMark || f->Kind == fkNoteNumberMark)) {
        fieldEnds = true;
      }
    }
    if (fieldEnds) {
      rawFormatAt(p, o, BeforeFormat);
      rawFormatAt(p, o + 1, PositionFormat);
    } else if (fieldStartsFirst) {
      GetCharFormat(p, o + 1, PositionFormat);
      if (o > 0)
        GetCharFormat(p, o - 1, BeforeFormat);
      else
        BeforeFormat = PositionFormat;
    } else if (Flag(dsExplicitCaretFormat)) {
      GetCharFormat(p, o, BeforeFormat);
      PositionFormat = BeforeFormat;
    } else {
      BeforeFormat = CurrentCharFormat;
      GetCharFormat(p, o, PositionFormat);
    }
    int32_t back = TypingFormat.BackColor;
    if (back != kUndefined32 && back != kAutoColor)
      TypingFormat.BackColor = o + 1 < ParLength(p) ? GetCharAttr(p, o + 1, caBackColor) : kAutoColor;
  } else {
    rawFormatAt(p, o, BeforeFormat);
    PositionFormat = BeforeFormat;
    GetCharFormat(p, o, TypingFormat);
    if (o + 1 < ParLength(p)) TypingFormat.BackColor = GetCharAttr(p, o + 1, caBackColor);
  }

  // The format tools of the mouse.
  switch (MouseToolMode()) {
    case 2:
      OverlayCharFormat(TypingFormat, FormatBrush().CharFormat);
      updateKeyboardLanguage();
      break;
    case 4:
      TypingFormat.BackColor = static_cast<int32_t>(GeneralOptions.HiliteCol);
      break;
    case 5:
      TypingFormat.Color = static_cast<int32_t>(GeneralOptions.FontCol);
      break;
    default:
      break;
  }
  if (ownLanguage) TypingFormat.Language = KeyboardLanguage;
}
