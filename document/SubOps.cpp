// The sub-operations of the core. Every exchange step leaves the paragraphs it touched in their
// canonical form (normalised codes, format codes of one place in attribute order), so that undo
// and redo give back the same bytes, not only the same look.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/LastEdits.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Locale.h"

// ---------------------------------------------------------------------------------------------
// Paragraph bytes

int32_t CountPositions(const uint8_t* data, int32_t size) {
  int32_t n = 0;
  for (int32_t b = 0; b + 2 <= size;) {
    if (GetLE16(data + b) == 0) {
      if (b + kInlineCodeSize > size) break;
      if (IsObjectCodeKind(data[b + 2])) ++n;
      b += kInlineCodeSize;
    } else {
      ++n;
      b += 2;
    }
  }
  return n;
}

namespace {

void AppendAttrCode(std::vector<uint8_t>& out, int kind, int32_t value) {
  uint8_t code[kInlineCodeSize];
  PutLE16(code, 0);
  code[2] = static_cast<uint8_t>(kind);
  PutLE32(code + 3, static_cast<uint32_t>(value));
  PutLE16(code + 7, 1);
  out.insert(out.end(), code, code + kInlineCodeSize);
}

// Codes for the attributes where have and want differ, with want's values.
std::vector<uint8_t> FixCodes(const TCharFormat& have, const TCharFormat& want) {
  std::vector<uint8_t> out;
  for (int k = 0; k < kCharAttrCount; ++k)
    if (have.Get(k) != want.Get(k)) AppendAttrCode(out, k, want.Get(k));
  return out;
}

void InsertBytes(TPar& par, int32_t at, const void* p, int32_t n) {
  if (n > 0) par.Text.Insert(at, p, n);
}

bool BlockHasCodes(const uint8_t* data, int32_t size) {
  for (int32_t b = 0; b + 2 <= size; b += 2)
    if (GetLE16(data + b) == 0) return true;
  return false;
}

void Touch(TPar& par) {
  par.TextChanged();
  par.ClearLines(0, 0);
}

}  // namespace

int32_t ByteOfPos(const TPar& par, int32_t pos) { return par.WalkToPos(pos, nullptr); }

int32_t SkipFieldCodes(const TPar& par, int32_t byte, int32_t count) {
  const TMemory& t = par.Text;
  for (; count > 0 && byte + kInlineCodeSize <= t.Size && GetLE16(t.Data + byte) == 0 && IsFieldCodeKind(t.Data[byte + 2]);
       --count)
    byte += kInlineCodeSize;
  return byte;
}

int32_t GapByteOfPos(const TPar& par, int32_t pos) {
  if (pos <= 0) return 0;
  int32_t gap = 0;
  par.WalkToPos(pos, &gap);
  return gap;
}

TCharFormat FormatBeforeByte(const TPar& par, int32_t byte) { return par.FormatBefore(byte); }

void CanonicalizePar(TPar& par) {
  if ((par.Flags & pfNormalized) && par.Canonical) return;
  par.NormalizeCodes();
  TMemory& t = par.Text;
  for (int32_t b = 0; b + 2 <= t.Size;) {
    if (GetLE16(t.Data + b) != 0) {
      b += 2;
      continue;
    }
    int32_t e = b;
    while (e + kInlineCodeSize <= t.Size && GetLE16(t.Data + e) == 0 && IsFormatCodeKind(t.Data[e + 2]))
      e += kInlineCodeSize;
    int32_t n = (e - b) / kInlineCodeSize;
    if (n > 1) {
      // Insertion sort of the 9-byte records by kind (runs are short).
      uint8_t tmp[kInlineCodeSize];
      for (int32_t i = 1; i < n; ++i) {
        memcpy(tmp, t.Data + b + i * kInlineCodeSize, kInlineCodeSize);
        int32_t j = i;
        while (j > 0 && t.Data[b + (j - 1) * kInlineCodeSize + 2] > tmp[2]) {
          memcpy(t.Data + b + j * kInlineCodeSize, t.Data + b + (j - 1) * kInlineCodeSize, kInlineCodeSize);
          --j;
        }
        memcpy(t.Data + b + j * kInlineCodeSize, tmp, kInlineCodeSize);
      }
    }
    b = e > b ? e : b + kInlineCodeSize;
  }
  par.Canonical = true;
}

// ---------------------------------------------------------------------------------------------
// Small sub-operations

void TNullOp::Exchange() {
  TPostActions& pa = Doc->GetPostActions();
  pa.ReformatFrom = Page;
  pa.RedrawRange = TTextRange{};
}

void TDeactivate_OvertypeMulSel_Op::Exchange() { Doc->OvertypeMulSel = 0; }

void TChgDefLangOp::Exchange() { std::swap(Doc->DefaultLanguage, Language); }

void TNoteSepOp::Exchange() {
  Doc->InvalidateFrom(0);
  std::swap(Doc->NoteSeparators, Value);
}

void TFmtParsOp::Add(int32_t par, int attr, int32_t value) {
  Changes.AppendInt(par);
  Changes.AppendByte(1);
  Changes.AppendByteInt(static_cast<uint8_t>(attr), value);
}

void TFmtParsOp::Exchange() {
  int32_t first = INT32_MAX;
  for (int32_t b = 0; b + 5 <= Changes.Size;) {
    int32_t par = GetLE32s(Changes.Data + b);
    int n = Changes.Data[b + 4];
    b += 5;
    TPar* p = par >= 0 && par < Doc->ParCount() ? Doc->Par(par) : nullptr;
    for (int i = 0; i < n && b + 5 <= Changes.Size; ++i, b += 5) {
      int attr = Changes.Data[b];
      if (!p || attr >= kParAttrCount) continue;
      int32_t held = GetLE32s(Changes.Data + b + 1);
      int32_t mine = p->Format.Get(attr);
      p->Format.Set(attr, held);
      PutLE32(Changes.Data + b + 1, static_cast<uint32_t>(mine));
      if (attr == TParFormat::Style || attr == TParFormat::OutlineLevel) Doc->StylesChanged = 1;
      if (attr == TParFormat::TabTable || attr == TParFormat::List || attr == TParFormat::ListLevel ||
          attr <= TParFormat::LeftIndent || attr == TParFormat::RightIndent)
        Doc->SetFlag(dsRenumberLists, true);
    }
    if (p) {
      p->ClearLines(0, 0);
      first = std::min(first, par);
    }
  }
  if (first != INT32_MAX) Doc->InvalidateFrom(first);
  Doc->OutlineChanged = 1;
  Doc->ClearTableCaches();
}

// ---------------------------------------------------------------------------------------------
// TFmtFontOp

void TFmtFontOp::ExecuteFirst() {
  Removed.SetSize(0);
  Doc->InvalidateFrom(FirstPar);
  for (int32_t pi = FirstPar; pi <= LastPar && pi < Doc->ParCount(); ++pi) {
    TPar& p = *Doc->Par(pi);
    CanonicalizePar(p);
    int32_t s = pi == FirstPar ? StartOffset : 0;
    int32_t e = pi == LastPar ? std::min(EndOffset, p.Length) : p.Length;
    if (s >= e) continue;
    bool restore = e < p.Length;
    TCharFormat endFormat = restore ? FormatBeforeByte(p, ByteOfPos(p, e)) : DefaultCharFormat;
    // Take out the codes of the applied attributes inside the range, recording them.
    int32_t from = GapByteOfPos(p, s), to = GapByteOfPos(p, e);
    std::vector<uint8_t> kept;
    kept.reserve(static_cast<size_t>(to - from));
    TMemory entry;
    int32_t pos = s, entryPos = -1, countAt = -1;
    for (int32_t b = from; b < to;) {
      if (GetLE16(p.Text.Data + b) == 0) {
        uint8_t kind = p.Text.Data[b + 2];
        if (IsFormatCodeKind(kind) && AppliedFormat.Get(kind) != kUndefined32) {
          if (entryPos != pos) {
            entry.AppendInt(pos);
            countAt = entry.Size;
            entry.AppendByte(0);
            entryPos = pos;
          }
          ++entry.Data[countAt];
          entry.AppendByteInt(kind, GetLE32s(p.Text.Data + b + 3));
        } else {
          kept.insert(kept.end(), p.Text.Data + b, p.Text.Data + b + kInlineCodeSize);
          if (IsObjectCodeKind(kind)) ++pos;
        }
        b += kInlineCodeSize;
      } else {
        kept.insert(kept.end(), p.Text.Data + b, p.Text.Data + b + 2);
        ++pos;
        b += 2;
      }
    }
    p.Text.Delete(from, to - from);
    InsertBytes(p, from, kept.data(), static_cast<int32_t>(kept.size()));
    if (entry.Size) {
      Removed.AppendInt(pi);
      Removed.AppendInt(entry.Size);
      Removed.AppendMemory(entry);
    }
    // The applied codes at the start; the old values at the end.
    if (restore) {
      std::vector<uint8_t> codes;
      for (int k = kCharAttrCount - 1; k >= 0; --k)
        if (AppliedFormat.Get(k) != kUndefined32) AppendAttrCode(codes, k, endFormat.Get(k));
      InsertBytes(p, GapByteOfPos(p, e), codes.data(), static_cast<int32_t>(codes.size()));
    }
    std::vector<uint8_t> codes;
    for (int k = kCharAttrCount - 1; k >= 0; --k)
      if (AppliedFormat.Get(k) != kUndefined32) AppendAttrCode(codes, k, AppliedFormat.Get(k));
    InsertBytes(p, ByteOfPos(p, s), codes.data(), static_cast<int32_t>(codes.size()));
    Touch(p);
    CanonicalizePar(p);
    if (pi == LastPar) After = InternCharFormat(restore ? FormatBeforeByte(p, ByteOfPos(p, e)) : endFormat);
  }
  Applied = InternCharFormat(AppliedFormat);
  Doc->SetFlag(dsRenumberLists, true);
  Doc->OutlineChanged = 1;
}

void TFmtFontOp::Exchange() {
  Doc->InvalidateFrom(FirstPar);
  TCharFormat after = GetInternedCharFormat(After);
  // The recorded codes by paragraph.
  struct Rec {
    int32_t par;
    int32_t body, size;
  };
  std::vector<Rec> recs;
  for (int32_t b = 0; b + 8 <= Removed.Size;) {
    int32_t par = GetLE32s(Removed.Data + b);
    int32_t size = GetLE32s(Removed.Data + b + 4);
    recs.push_back({par, b + 8, size});
    b += 8 + size;
  }
  for (int32_t pi = FirstPar; pi <= LastPar && pi < Doc->ParCount(); ++pi) {
    TPar& p = *Doc->Par(pi);
    CanonicalizePar(p);
    int32_t s = pi == FirstPar ? StartOffset : 0;
    int32_t e = pi == LastPar ? std::min(EndOffset, p.Length) : p.Length;
    if (s >= e) continue;
    // The end first, so that the positions before it stay where they are.
    if (e < p.Length) {
      std::vector<uint8_t> codes;
      for (int k = 0; k < kCharAttrCount; ++k)
        if (AppliedFormat.Get(k) != kUndefined32) AppendAttrCode(codes, k, after.Get(k));
      InsertBytes(p, ByteOfPos(p, e), codes.data(), static_cast<int32_t>(codes.size()));
    }
    // Recorded codes, from the last position to the first.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> atPos;
    for (const Rec& r : recs) {
      if (r.par != pi) continue;
      for (int32_t b = r.body; b + 5 <= r.body + r.size;) {
        int32_t pos = GetLE32s(Removed.Data + b);
        int n = Removed.Data[b + 4];
        b += 5;
        std::vector<uint8_t> codes;
        for (int i = 0; i < n; ++i, b += 5) AppendAttrCode(codes, Removed.Data[b], GetLE32s(Removed.Data + b + 1));
        atPos.emplace_back(pos, std::move(codes));
      }
    }
    std::sort(atPos.begin(), atPos.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    TCharFormat before = FormatBeforeByte(p, GapByteOfPos(p, s));
    std::vector<uint8_t> startCodes;
    for (int k = 0; k < kCharAttrCount; ++k)
      if (AppliedFormat.Get(k) != kUndefined32) AppendAttrCode(startCodes, k, before.Get(k));
    for (auto& [pos, codes] : atPos) {
      if (pos == s) continue;
      InsertBytes(p, ByteOfPos(p, pos), codes.data(), static_cast<int32_t>(codes.size()));
    }
    for (auto& [pos, codes] : atPos)
      if (pos == s) startCodes.insert(startCodes.end(), codes.begin(), codes.end());
    InsertBytes(p, ByteOfPos(p, s), startCodes.data(), static_cast<int32_t>(startCodes.size()));
    Touch(p);
    CanonicalizePar(p);
  }
  Doc->SetFlag(dsRenumberLists, true);
  Doc->OutlineChanged = 1;
}

// ---------------------------------------------------------------------------------------------
// TInsDelOp

TInsDelOp::~TInsDelOp() {
  // Objects of removed text that is not in the document belong to this record.
  if ((Flags & idRegisters) && !(Flags & idInDocument) && (Flags & idOwnsBuffer) && Text)
    FreeBlockObjects(Doc, Text->Data, Text->Size);
  if (Flags & idOwnsBuffer) delete Text;
  if (KeptCodes) ReleaseList(KeptCodes);
}

void TInsDelOp::Exchange() {
  bool inserting = !(Flags & idInDocument);
  NoteInsDelForLastEdits(*this, inserting, true);
  if (Flags & idInDocument)
    Remove();
  else
    Insert();
  Flags ^= idInDocument;
  ++Steps;
  if (Breaks > 0 && inserting)
    Doc->FieldParagraphsShifted(Start.Par, Start.Par + Breaks, Start.Par + 1, Breaks);
  else if (Breaks > 0)
    Doc->FieldParagraphsShifted(Start.Par, Start.Par, Start.Par + Breaks + 1, -Breaks);
  else
    Doc->FieldPositionsChanged(Start.Par, Start.Par);
  CaretPos = (Flags & idInDocument) ? End : Start;
  if (Breaks > 0 || Doc->IsTablePar(CaretPos.Par)) Doc->ClearTableCaches();
  // List paragraphs came or went, or a list item's start (which gives its label its format)
  // changed: the labels are counted again. Typing inside a paragraph leaves them alone, and so do
  // paragraphs outside lists and tables that come or go.
  if ((Breaks > 0 && BreaksTouchLists()) ||
      (Start.Offset == 0 && Start.Par < Doc->ParCount() && ListOfFormat(Doc->Par(Start.Par)->Format)))
    Doc->SetFlag(dsRenumberLists, true);
  NoteInsDelForLastEdits(*this, inserting, false);
  Doc->RestartSpellCheck();
}

bool TInsDelOp::BreaksTouchLists() const {
  // The paragraphs in the document around the edit, and those the removed text holds.
  for (int32_t i = Start.Par, last = std::min(Doc->ParCount() - 1, Start.Par + Breaks); i <= last; ++i)
    if (ListOfFormat(Doc->Par(i)->Format) || Doc->IsTablePar(i)) return true;
  if ((Flags & idInDocument) || !Text) return false;
  const uint8_t* data = Text->Data;
  for (int32_t b = 0, size = Text->Size; b + 2 <= size;) {
    uint16_t u = GetLE16(data + b);
    if (u == 0) {
      b += kInlineCodeSize;
    } else if (u == kParBreakMark && b + 4 + kParFormatSize <= size && GetLE16(data + b + 2) == kParFormatMark) {
      TParFormat f;
      memcpy(f.Bytes, data + b + 4, kParFormatSize);
      if (ListOfFormat(f)) return true;
      b += 4 + kParFormatSize;
    } else {
      b += 2;
    }
  }
  return false;
}

void TInsDelOp::Insert() {
  if (Doc->ParCount() == 0) return;
  if (Start.Par >= Doc->ParCount() && Breaks > 0 && Text) {
    AppendPars();
    return;
  }
  if (Start.Par >= Doc->ParCount()) Start = TTextPos{Doc->ParCount() - 1, Doc->ParLength(Doc->ParCount() - 1)};
  TPar& p = *Doc->Par(Start.Par);
  CanonicalizePar(p);
  Start.Offset = std::clamp(Start.Offset, 0, p.Length);
  const uint8_t* data;
  int32_t size;
  uint8_t single[2];
  if (!Text) {
    PutLE16(single, SingleChar);
    data = single;
    size = 2;
  } else {
    data = Text->Data;
    size = Text->Size;
  }
  // Field codes standing before the position stay before the text (bookmarks keep their place);
  // putting back a removed text, only those that stood before it: the codes that followed it
  // were left at the cut after them.
  if (Flags & idRegisters) RegisterBlockObjects(Doc, data, size, true);
  if (BlockHasFieldCodes(data, size)) Doc->FieldsChanged();
  const int32_t gap = GapByteOfPos(p, Start.Offset);
  int32_t g = LeadingCodes < 0 ? SkipFieldCodes(p, gap) : SkipFieldCodes(p, gap, LeadingCodes);
  // The removal that undoes this insertion keeps just these codes before the text: a text that
  // begins with field codes of its own takes them away again.
  LeadingCodes = (g - gap) / kInlineCodeSize;
  bool hasNext = Start.Offset < p.Length;
  TCharFormat next = hasNext ? FormatBeforeByte(p, ByteOfPos(p, Start.Offset)) : DefaultCharFormat;

  if (Breaks == 0) {
    const int32_t oldSize = p.Text.Size;
    InsertBytes(p, g, data, size);
    p.KeepAnchorBefore(g, oldSize);
    int32_t inserted = size;
    if (hasNext) {
      std::vector<uint8_t> fix = FixCodes(FormatBeforeByte(p, g + size), next);
      InsertBytes(p, g + size, fix.data(), static_cast<int32_t>(fix.size()));
      p.KeepAnchorBefore(g, oldSize + size);
      inserted += static_cast<int32_t>(fix.size());
    }
    int32_t added = CountPositions(data, size);
    End = TTextPos{Start.Par, Start.Offset + added};
    if (!p.NormalizeEdit(g, inserted, 0, 0, hasNext ? &next : nullptr)) {
      p.Length += added;
      p.TextChanged();
      CanonicalizePar(p);
    }
    // The paragraph's lines are broken again; layout keeps its pages when they fit as before.
    Doc->RelayoutParInPlace(Start.Par);
  } else {
    const bool foldsCurrent = Doc->FoldsCurrent();
    // Chunks of the block: [begin, end) bytes, with the paragraph format after their break.
    struct Chunk {
      int32_t begin, end;
      const uint8_t* format;
    };
    std::vector<Chunk> chunks;
    int32_t begin = 0;
    for (int32_t b = 0; b + 2 <= size;) {
      uint16_t u = GetLE16(data + b);
      if (u == 0) {
        b += kInlineCodeSize;
      } else if (u == kParBreakMark) {
        Chunk c{begin, b, nullptr};
        b += 2;
        if (b + 2 + kParFormatSize <= size && GetLE16(data + b) == kParFormatMark) {
          c.format = data + b + 2;
          b += 2 + kParFormatSize;
        }
        chunks.push_back(c);
        begin = b;
      } else {
        b += 2;
      }
    }
    chunks.push_back({begin, size, nullptr});
    int32_t nBreaks = static_cast<int32_t>(chunks.size()) - 1;
    TParFormat orig = p.Format;
    std::vector<uint8_t> tail(p.Text.Data + g, p.Text.Data + p.Text.Size);
    p.Text.SetSize(g);
    InsertBytes(p, g, data + chunks[0].begin, chunks[0].end - chunks[0].begin);
    if (chunks[0].format) memcpy(p.Format.Bytes, chunks[0].format, kParFormatSize);
    p.Length = CountPositions(p.Text.Data, p.Text.Size);
    Touch(p);
    CanonicalizePar(p);
    TPar* last = nullptr;
    for (int32_t i = 1; i <= nBreaks; ++i) {
      TPar* np = CreatePar(Doc);
      const Chunk& c = chunks[i];
      np->Text.Append(data + c.begin, c.end - c.begin);
      if (i < nBreaks)
        np->Format = c.format ? *reinterpret_cast<const TParFormat*>(c.format) : orig;
      else
        np->Format = orig;
      if (i == nBreaks) {
        if (hasNext) {
          std::vector<uint8_t> fix = FixCodes(FormatBeforeByte(*np, np->Text.Size), next);
          np->Text.Append(fix.data(), static_cast<int32_t>(fix.size()));
        }
        np->Text.Append(tail.data(), static_cast<int32_t>(tail.size()));
        last = np;
      }
      np->Length = CountPositions(np->Text.Data, np->Text.Size);
      np->TextChanged();
      Doc->Paragraphs->Insert(Start.Par + i, np);
      CanonicalizePar(*np);
    }
    Doc->StoryCounts[Story & 3] += nBreaks;
    Breaks = nBreaks;
    End = TTextPos{Start.Par + nBreaks,
                   CountPositions(data + chunks.back().begin, chunks.back().end - chunks.back().begin)};
    (void)last;
    Doc->SetFlag(dsSectionRangesStale, true);
    Doc->OutlineChanged = 1;
    Doc->InvalidateTextFrom(Start.Par, Start.Par + nBreaks, foldsCurrent);
  }
  if (Flags & idOwnsBuffer) delete Text;
  Text = nullptr;
  Flags &= static_cast<uint8_t>(~idOwnsBuffer);
}

// A text with breaks inserted one past the last paragraph (into an empty last story) becomes
// paragraphs of its own after the last one: each part that a break ends is one; a part after
// the last break that holds text is one more.
void TInsDelOp::AppendPars() {
  const int32_t first = Doc->ParCount();
  const uint8_t* data = Text->Data;
  const int32_t size = Text->Size;
  if (Flags & idRegisters) RegisterBlockObjects(Doc, data, size, true);
  if (BlockHasFieldCodes(data, size)) Doc->FieldsChanged();
  int32_t added = 0, begin = 0;
  auto append = [&](int32_t from, int32_t to, const uint8_t* format) {
    TPar* np = CreatePar(Doc);
    np->Text.Append(data + from, to - from);
    np->Format = format ? *reinterpret_cast<const TParFormat*>(format) : DefaultParFormat;
    np->Length = CountPositions(np->Text.Data, np->Text.Size);
    np->TextChanged();
    Doc->Paragraphs->Add(np);
    CanonicalizePar(*np);
    ++added;
  };
  for (int32_t b = 0; b + 2 <= size;) {
    uint16_t u = GetLE16(data + b);
    if (u == 0) {
      b += kInlineCodeSize;
    } else if (u == kParBreakMark) {
      int32_t end = b;
      const uint8_t* format = nullptr;
      b += 2;
      if (b + 2 + kParFormatSize <= size && GetLE16(data + b) == kParFormatMark) {
        format = data + b + 2;
        b += 2 + kParFormatSize;
      }
      append(begin, end, format);
      begin = b;
    } else {
      b += 2;
    }
  }
  // Format codes alone after the last break make no paragraph.
  if (begin < size && CountPositions(data + begin, size - begin) > 0) append(begin, size, nullptr);
  Doc->StoryCounts[Story & 3] += added;
  Breaks = added;
  Start = TTextPos{first, 0};
  End = TTextPos{first + added, 0};
  Doc->SetFlag(dsSectionRangesStale, true);
  Doc->OutlineChanged = 1;
  Doc->InvalidateFrom(first);
  if (Flags & idOwnsBuffer) delete Text;
  Text = nullptr;
  Flags &= static_cast<uint8_t>(~idOwnsBuffer);
}

// Takes out again the paragraphs that AppendPars added.
void TInsDelOp::RemoveAppended() {
  auto saved = std::make_unique<TMemory>();
  for (int32_t i = Start.Par; i < End.Par; ++i) {
    TPar* m = Doc->Par(i);
    CanonicalizePar(*m);
    saved->AppendMemory(m->Text);
    AppendParBreakWithFormat(*saved, m->Format);
  }
  Doc->Paragraphs->DeleteObjects(Start.Par, Breaks);
  Doc->StoryCounts[Story & 3] -= Breaks;
  Doc->SetFlag(dsSectionRangesStale, true);
  Doc->OutlineChanged = 1;
  if (Flags & idRegisters) RegisterBlockObjects(Doc, saved->Data, saved->Size, false);
  if (BlockHasFieldCodes(saved->Data, saved->Size)) Doc->FieldsChanged();
  if (Flags & idOwnsBuffer) delete Text;
  Text = saved.release();
  Flags |= idOwnsBuffer;
  Doc->InvalidateFrom(Start.Par - 1);
}

void TInsDelOp::Remove() {
  const bool foldsCurrent = Doc->FoldsCurrent();
  if (Start.Offset == 0 && End.Offset == 0 && Breaks > 0 && Start.Par > 0 && End.Par == Doc->ParCount() &&
      Start.Par + Breaks == End.Par) {
    RemoveAppended();
    return;
  }
  if (End.Par >= Doc->ParCount()) End = TTextPos{Doc->ParCount() - 1, Doc->ParLength(Doc->ParCount() - 1)};
  if (Start.Par >= Doc->ParCount()) return;
  TPar& p = *Doc->Par(Start.Par);
  TPar& e = *Doc->Par(End.Par);
  CanonicalizePar(p);
  CanonicalizePar(e);
  const int32_t gap = GapByteOfPos(p, Start.Offset);
  int32_t b0 = LeadingCodes < 0 ? SkipFieldCodes(p, gap) : SkipFieldCodes(p, gap, LeadingCodes);
  LeadingCodes = (b0 - gap) / kInlineCodeSize;
  int32_t b1 = GapByteOfPos(e, End.Offset);
  bool hasNext = End.Offset < e.Length;
  TCharFormat next = hasNext ? FormatBeforeByte(e, ByteOfPos(e, End.Offset)) : DefaultCharFormat;
  TCharFormat prev = FormatBeforeByte(p, b0);
  std::vector<uint8_t> fix = hasNext ? FixCodes(prev, next) : std::vector<uint8_t>();

  auto saved = std::make_unique<TMemory>();
  bool normalized = false;
  if (End.Par == Start.Par) {
    saved->Append(p.Text.Data + b0, b1 - b0);
    const int32_t oldSize = p.Text.Size;
    p.Text.Delete(b0, b1 - b0);
    InsertBytes(p, b0, fix.data(), static_cast<int32_t>(fix.size()));
    p.KeepAnchorBefore(b0, oldSize);
    const int32_t removed = End.Offset - Start.Offset;
    Breaks = 0;
    // Characters alone leave the rest of the paragraph as it was.
    if (!BlockHasCodes(saved->Data, saved->Size) &&
        p.NormalizeEdit(b0, static_cast<int32_t>(fix.size()), saved->Size, removed, hasNext ? &next : nullptr)) {
      normalized = true;
    } else {
      p.Length -= removed;
    }
  } else {
    saved->Append(p.Text.Data + b0, p.Text.Size - b0);
    AppendParBreakWithFormat(*saved, p.Format);
    for (int32_t i = Start.Par + 1; i < End.Par; ++i) {
      TPar* m = Doc->Par(i);
      CanonicalizePar(*m);
      saved->AppendMemory(m->Text);
      AppendParBreakWithFormat(*saved, m->Format);
    }
    saved->Append(e.Text.Data, b1);
    std::vector<uint8_t> rest(e.Text.Data + b1, e.Text.Data + e.Text.Size);
    p.Text.SetSize(b0);
    p.Text.Append(fix.data(), static_cast<int32_t>(fix.size()));
    p.Text.Append(rest.data(), static_cast<int32_t>(rest.size()));
    p.Format = e.Format;
    p.Length = CountPositions(p.Text.Data, p.Text.Size);
    Breaks = End.Par - Start.Par;
    Doc->Paragraphs->DeleteObjects(Start.Par + 1, Breaks);
    Doc->StoryCounts[Story & 3] -= Breaks;
    Doc->SetFlag(dsSectionRangesStale, true);
    Doc->OutlineChanged = 1;
    Doc->StylesChanged = 1;
  }
  if (!normalized) {
    // Within one paragraph its lines stay until it is broken again in place.
    if (Breaks == 0)
      p.TextChanged();
    else
      Touch(p);
    CanonicalizePar(p);
  }
  if (Flags & idRegisters) RegisterBlockObjects(Doc, saved->Data, saved->Size, false);
  if (BlockHasFieldCodes(saved->Data, saved->Size)) Doc->FieldsChanged();
  if (saved->Size == 2 && GetLE16(saved->Data) != 0) {
    SingleChar = GetLE16(saved->Data);
    if (Flags & idOwnsBuffer) delete Text;
    Text = nullptr;
    Flags &= static_cast<uint8_t>(~idOwnsBuffer);
  } else {
    if (Flags & idOwnsBuffer) delete Text;
    Text = saved.release();
    Flags |= idOwnsBuffer;
  }
  if (Breaks == 0)
    Doc->RelayoutParInPlace(Start.Par);
  else
    Doc->InvalidateTextFrom(Start.Par, -1, foldsCurrent);
}

// ---------------------------------------------------------------------------------------------
// Registering the objects of a text, and TInsDelFieldOp

namespace {

// Walks the codes of a text block (skipping the paragraph-format records after breaks).
template <class F>
void ForEachBlockCode(const uint8_t* data, int32_t size, F f) {
  for (int32_t b = 0; b + 2 <= size;) {
    uint16_t u = GetLE16(data + b);
    if (u == 0) {
      if (b + kInlineCodeSize > size) break;
      f(data[b + 2], GetLE32s(data + b + 3));
      b += kInlineCodeSize;
    } else if (u == kParBreakMark && b + 4 + kParFormatSize <= size && GetLE16(data + b + 2) == kParFormatMark) {
      b += 4 + kParFormatSize;
    } else {
      b += 2;
    }
  }
}

// The byte of the count-th field code (after skip field codes, at most all of them) at the gap
// before position pos; with a code to find, the byte of that code (or -1) and its skip count.
int32_t FieldCodeSlot(const TPar& p, int32_t pos, int32_t skip) {
  int32_t b = GapByteOfPos(p, pos);
  for (int32_t i = 0; i < skip && b + kInlineCodeSize <= p.Text.Size && GetLE16(p.Text.Data + b) == 0 &&
                      IsFieldCodeKind(p.Text.Data[b + 2]);
       ++i)
    b += kInlineCodeSize;
  return b;
}

int32_t FindFieldCode(const TPar& p, int32_t pos, uint8_t kind, int32_t handle, int32_t& skip) {
  int32_t b = GapByteOfPos(p, pos);
  skip = 0;
  while (b + kInlineCodeSize <= p.Text.Size && GetLE16(p.Text.Data + b) == 0 && !IsObjectCodeKind(p.Text.Data[b + 2])) {
    uint8_t k = p.Text.Data[b + 2];
    if (k == kind && GetLE32s(p.Text.Data + b + 3) == handle) return b;
    if (IsFieldCodeKind(k)) ++skip;
    b += kInlineCodeSize;
  }
  return -1;
}

}  // namespace

void RegisterBlockObjects(TDoc* doc, const uint8_t* data, int32_t size, bool insert) {
  ForEachBlockCode(data, size, [&](uint8_t kind, int32_t value) {
    if (kind == icFieldStart) {
      if (TField* f = HandleTo<TField>(static_cast<THandle32>(value))) {
        if (insert) {
          if (doc->Fields->IndexOf(f) < 0) doc->Fields->Add(f);
        } else {
          doc->Fields->Remove(f);
        }
        // A floating shape is in the document while its anchor field is.
        if (f->Kind == fkAnchoredObject && f->Object) f->Object->SetDeleted(!insert);
        doc->FieldsChanged();
      }
    } else if (kind == icShape) {
      if (TShape* shape = HandleTo<TShape>(static_cast<THandle32>(value))) shape->SetDeleted(!insert);
    } else if (kind == icSectionBreak) {
      if (TSection* sec = HandleTo<TSection>(static_cast<THandle32>(value))) {
        if (insert) {
          if (doc->Sections->IndexOf(sec) < 0) doc->Sections->Insert(0, reinterpret_cast<TListItem>(sec));
        } else {
          doc->Sections->Remove(sec);
        }
        doc->SetFlag(dsSectionRangesStale, true);
      }
    } else if (kind == icRowEnd) {
      if (TTableRow* row = HandleTo<TTableRow>(static_cast<THandle32>(value))) {
        if (!insert)
          doc->TableRowList->Remove(row);
        else if (doc->TableRowList->IndexOf(row) < 0)
          doc->TableRowList->Add(row);
        doc->ClearTableCaches();
      }
    }
  });
}

bool BlockHasFieldCodes(const uint8_t* data, int32_t size) {
  bool found = false;
  ForEachBlockCode(data, size, [&](uint8_t kind, int32_t) { found = found || IsFieldCodeKind(kind); });
  return found;
}

void ForgetField(TDoc* doc, const TField* f) {
  if (!doc || !f) return;
  doc->RemoveFromLinkHistory(f);
  if (doc->LastBookmarkField == f) doc->LastBookmarkField = nullptr;
  if (doc->LastIndexEntryField == f) doc->LastIndexEntryField = nullptr;
}

// A shape whose code or anchor is out of the text for good goes with the text that held it.
void FreeDeletedShape(TDoc* doc, TShape* shape) {
  if (doc && shape && shape->IsDeleted() && doc->Graphics->IndexOf(shape) >= 0) doc->RemoveShape(shape);
}

void FreeBlockObjects(TDoc* doc, const uint8_t* data, int32_t size) {
  ForEachBlockCode(data, size, [&](uint8_t kind, int32_t value) {
    if (kind == icFieldStart) {
      TField* f = HandleTo<TField>(static_cast<THandle32>(value));
      if (f && f->Kind == fkAnchoredObject) FreeDeletedShape(doc, f->Object);
      ForgetField(doc, f);
      delete f;
    } else if (kind == icShape) {
      FreeDeletedShape(doc, HandleTo<TShape>(static_cast<THandle32>(value)));
    }
    else if (kind == icSectionBreak)
      delete HandleTo<TSection>(static_cast<THandle32>(value));
    else if (kind == icRowEnd) {
      // A row whose code is in the document again (a copy of the text) stays.
      TTableRow* row = HandleTo<TTableRow>(static_cast<THandle32>(value));
      if (row && !(doc && doc->TableRowList->IndexOf(row) >= 0)) delete row;
    }
  });
}

TInsDelFieldOp::~TInsDelFieldOp() {
  if (!Present && Parts == 3 && !(OpFlags & 1)) {
    if ((OpFlags & 2) && Field) FreeDeletedShape(Doc, Field->Object);
    ForgetField(Doc, Field);
    delete Field;
  }
}

void TInsDelFieldOp::Exchange() {
  if (!Field || StartPar >= Doc->ParCount() || EndPar >= Doc->ParCount()) return;
  Doc->InvalidateFrom((Parts & 1) ? StartPar : EndPar);
  int32_t handle = static_cast<int32_t>(Field->Handle);
  if (Present) {
    if (Parts & 2) {
      TPar& p = *Doc->Par(EndPar);
      int32_t b = FindFieldCode(p, EndOffset, icFieldEnd, handle, EndSkip);
      if (b >= 0) p.Text.Delete(b, kInlineCodeSize);
      p.TextChanged();
    }
    if (Parts & 1) {
      TPar& p = *Doc->Par(StartPar);
      int32_t b = FindFieldCode(p, StartOffset, icFieldStart, handle, StartSkip);
      if (b >= 0) p.Text.Delete(b, kInlineCodeSize);
      p.TextChanged();
    }
    if (Parts == 3) Doc->Fields->Remove(Field);
    if ((OpFlags & 2) && Field->Object) Field->Object->SetDeleted(true);
    Present = 0;
  } else {
    uint8_t code[kInlineCodeSize];
    PutLE16(code, 0);
    PutLE32(code + 3, static_cast<uint32_t>(handle));
    PutLE16(code + 7, 1);
    if (Parts & 1) {
      TPar& p = *Doc->Par(StartPar);
      code[2] = icFieldStart;
      p.Text.Insert(FieldCodeSlot(p, StartOffset, StartSkip), code, kInlineCodeSize);
      p.TextChanged();
    }
    if (Parts & 2) {
      TPar& p = *Doc->Par(EndPar);
      code[2] = icFieldEnd;
      p.Text.Insert(FieldCodeSlot(p, EndOffset, EndSkip), code, kInlineCodeSize);
      p.TextChanged();
    }
    if (Parts == 3 && Doc->Fields->IndexOf(Field) < 0) Doc->Fields->Add(Field);
    if ((OpFlags & 2) && Field->Object) Field->Object->SetDeleted(false);
    Present = 1;
  }
  if (Parts & 1) CanonicalizePar(*Doc->Par(StartPar));
  if (Parts & 2) CanonicalizePar(*Doc->Par(EndPar));
  Doc->FieldsChanged();
}

// ---------------------------------------------------------------------------------------------
// Character, code, field, note and order swaps

void TFastReplaceOp::Exchange() {
  if (Par < 0 || Par >= Doc->ParCount()) return;
  TPar& p = *Doc->Par(Par);
  size_t i = 0;
  for (int32_t b = ByteOfPos(p, Offset); b + 2 <= p.Text.Size && i < Text.size();) {
    if (GetLE16(p.Text.Data + b) == 0) {
      b += kInlineCodeSize;
      continue;
    }
    char16_t c = GetLE16(p.Text.Data + b);
    PutLE16(p.Text.Data + b, Text[i]);
    Text[i++] = c;
    b += 2;
  }
  p.TextChanged();
  Doc->RelayoutParInPlace(Par);
}

void TFastReplaceOp2::Exchange() {
  if (Par < 0 || Par >= Doc->ParCount()) return;
  TPar& p = *Doc->Par(Par);
  int32_t b = ByteOfPos(p, Offset);
  if (b + kInlineCodeSize > p.Text.Size || GetLE16(p.Text.Data + b) != 0) return;
  uint8_t kind = p.Text.Data[b + 2];
  uint8_t old = kind == icCellEnd ? 4 : static_cast<uint8_t>(GetLE32s(p.Text.Data + b + 3));
  if (State == 4) {
    p.Text.Data[b + 2] = icCellEnd;
    PutLE32(p.Text.Data + b + 3, 0);
  } else {
    p.Text.Data[b + 2] = icSpecialChar;
    PutLE32(p.Text.Data + b + 3, State);
  }
  State = old;
  Touch(p);
  Doc->InvalidateFrom(Par);
  Doc->ClearTableCaches();
}

void TEditFieldOp::Exchange() {
  if (!Field) return;
  std::swap(Field->Code, Code);
  Doc->FieldsChanged();
}

void TChgFldPropsOp::Exchange() {
  if (!Field) return;
  int32_t type = Field->Type;
  Field->Type = Type;
  Type = static_cast<uint8_t>(type);
  std::swap(Field->Code, Code);
  Doc->FieldsChanged();
}

namespace {

void ClearParLines(TDoc& doc, int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, doc.ParCount() - 1);
  for (int32_t i = first; i <= last; ++i) doc.Par(i)->ClearLines(0, 0);
}

// The paragraphs after the body: note texts, headers and footers.
void ClearStoryLines(TDoc& doc, int32_t firstStory) {
  int32_t start = 0;
  for (int s = 0; s < firstStory; ++s) start += doc.StoryCounts[s];
  ClearParLines(doc, start, doc.ParCount() - 1);
}

// Only a tab or a list label (its number is followed by a tab) reaches for the document's default
// stops; the lines of any other paragraph do not depend on them.
bool UsesDefaultTabs(const TPar& par) {
  if (par.IsNumbered()) return true;
  const TMemory& t = par.Text;
  for (int32_t b = 0; b + kInlineCodeSize <= t.Size;) {
    if (GetLE16(t.Data + b) != 0) {
      b += 2;
      continue;
    }
    if (t.Data[b + 2] == icSpecialChar && InlineCodeValue(t, b) == scTab) return true;
    b += kInlineCodeSize;
  }
  return false;
}

void ClearNoteLines(TDoc& doc) {
  doc.UpdateFieldIndex();
  for (int32_t i = 0; doc.FieldList && i < doc.FieldList->Count; ++i) {
    const TField* f = doc.FieldList->Get<TField>(i);
    if (f->Kind == fkNoteMark) ClearParLines(doc, f->Range.Start.Pos.Par, f->Range.End.Pos.Par);
  }
  ClearParLines(doc, doc.StoryCounts[0], doc.StoryCounts[0] + doc.StoryCounts[1] + doc.StoryCounts[2] - 1);
}

}  // namespace

TConvertNotesOp::~TConvertNotesOp() {
  if (Notes) ReleaseList(Notes);
}

void TConvertNotesOp::Exchange() {
  Doc->InvalidateFrom(0);
  if (!Notes) return;
  for (int32_t i = 0; i < Notes->Count; ++i) {
    TField* f = Notes->Get<TField>(i);
    f->NoteFlag ^= 1;
  }
  // Every note's number may shift: the paragraphs holding a note mark and the note texts are laid
  // out again, the rest of the body keeps its lines.
  ClearNoteLines(*Doc);
}

TSortParsOp::~TSortParsOp() {
  if (Pairs) ReleaseList(Pairs);
}

namespace {

struct TSortContext {
  TDoc* Doc;
  TSortParsOp* Op;
  std::vector<WideString> Texts;  // the plain texts of the range, kept in step with the exchanges
};

int CompareSortedPars(void* context, int32_t i, int32_t j) {
  auto* c = static_cast<TSortContext*>(context);
  const int32_t first = c->Op->First;
  int r = CompareStringUserDefault(c->Texts[static_cast<size_t>(i - first)], c->Texts[static_cast<size_t>(j - first)]);
  return c->Op->Descending ? -r : r;
}

void ExchangeSortedPars(void* context, int32_t i, int32_t j) {
  auto* c = static_cast<TSortContext*>(context);
  if (i == j) return;
  const int32_t first = c->Op->First;
  std::swap(c->Texts[static_cast<size_t>(i - first)], c->Texts[static_cast<size_t>(j - first)]);
  c->Op->Pairs->Add(static_cast<TListItem>(i));
  c->Op->Pairs->Add(static_cast<TListItem>(j));
  c->Op->SwapPars(i, j);
}

}  // namespace

// A paragraph ending a cell keeps its cell: the two paragraphs trade their end codes first, so
// the cell mark stays at its place in the row.
void TSortParsOp::SwapPars(int32_t a, int32_t b) {
  TPar& pa = *Doc->Par(a);
  TPar& pb = *Doc->Par(b);
  if (Doc->EndsCell(a) || Doc->EndsCell(b)) {
    auto endCode = [](TPar& p, uint8_t& kind, int32_t& value) {
      const int32_t byte = p.PosToByte(p.Length - 1);
      if (!IsInlineCodeAt(p.Text, byte)) return -1;
      kind = InlineCodeKind(p.Text, byte);
      value = InlineCodeValue(p.Text, byte);
      return byte;
    };
    uint8_t ka = 0, kb = 0;
    int32_t va = 0, vb = 0;
    const int32_t ba = endCode(pa, ka, va), bb = endCode(pb, kb, vb);
    auto put = [](TPar& p, int32_t byte, uint8_t kind, int32_t value) {
      p.Text.Data[byte + 2] = kind;
      SetInlineCodeValue(p.Text, byte, value);
      p.TextChanged();
    };
    if (ba >= 0 && bb >= 0) {
      put(pa, ba, kb, vb);
      put(pb, bb, ka, va);
    } else {
      // A plain mark on one side: the two paragraphs trade their last positions.
      auto lastUnits = [](TPar& p) {
        const int32_t from = p.PosToByte(p.Length - 1);
        return std::vector<uint8_t>(p.Text.Data + from, p.Text.Data + p.Text.Size);
      };
      std::vector<uint8_t> ea = lastUnits(pa), eb = lastUnits(pb);
      auto replace = [](TPar& p, const std::vector<uint8_t>& end) {
        const int32_t from = p.PosToByte(p.Length - 1);
        p.Text.SetSize(from);
        p.Text.Append(end.data(), static_cast<int32_t>(end.size()));
        p.TextChanged();
      };
      replace(pa, eb);
      replace(pb, ea);
    }
  }
  Doc->Paragraphs->Exchange(a, b);
}

void TSortParsOp::Exchange() {
  if (First < 0 || Last >= Doc->ParCount() || Last < First) return;
  // The first execution sorts and records its exchanges; every later one replays them.
  if (!Pairs) {
    Pairs = AcquireList();
    TSortContext c{Doc, this, {}};
    for (int32_t i = First; i <= Last; ++i) {
      TPar& p = *Doc->Par(i);
      TPlainText text(p);
      c.Texts.emplace_back(text.Text, static_cast<size_t>(std::max(0, p.Length - 1)));
    }
    SortIndexRange(&c, First, Last, CompareSortedPars, ExchangeSortedPars);
  } else {
    for (int32_t k = 0; k + 1 < Pairs->Count; k += 2) {
      const int32_t a = static_cast<int32_t>((*Pairs)[k]), b = static_cast<int32_t>((*Pairs)[k + 1]);
      if (a >= First && b >= First && a <= Last && b <= Last) SwapPars(a, b);
    }
  }
  Executed = !Executed;
  // Reversed, the pairs undo this execution the next time.
  {
    const int32_t n = Pairs->Count / 2;
    for (int32_t k = 0; k < n / 2; ++k) {
      const int32_t m = n - 1 - k;
      std::swap((*Pairs)[2 * k], (*Pairs)[2 * m]);
      std::swap((*Pairs)[2 * k + 1], (*Pairs)[2 * m + 1]);
    }
  }
  for (int32_t i = First; i <= Last; ++i) Doc->Par(i)->ClearLines(0, 0);
  Doc->InvalidateFrom(First);
  Doc->SetFlag(dsRenumberLists, true);
  Doc->OutlineChanged = 1;
  Doc->SetFlag(dsSectionRangesStale, true);
  Doc->FieldsChanged();
  Doc->ClearTableCaches();
  Doc->RestartSpellCheck();
}

// ---------------------------------------------------------------------------------------------
// Page parameters and moved paragraphs

TChgPageParamsOp::~TChgPageParamsOp() {
  if (Sections) ReleaseList(Sections);
}

void TChgPageParamsOp::Add(TSection* section, const TPageParams& params) {
  if (!Sections) Sections = AcquireList();
  Sections->Add(section);
  Params.Append(&params, sizeof(TPageParams));
}

void TChgPageParamsOp::Exchange() {
  if (!Sections || Sections->Count == 0) return;
  Doc->PushClearFlag(dsPaintingEnabled);
  Doc->PushFlag(dsLayoutReset);
  Doc->PushFlag(dsNoView);
  // The first saved record's page options, as they were before the swap, hold for every section.
  uint8_t options[2];
  memcpy(options, Params.Data + 40, 2);
  Doc->UpdateSectionRanges();
  // Only the body paragraphs of sections whose page really changes lose their lines; the page
  // options hold for every section, so a change of them relays the whole document.
  bool everySection = false;
  for (int32_t i = 0; i < Doc->Sections->Count && !everySection; ++i) {
    const TSection* sec = Doc->Sections->Get<TSection>(i);
    everySection = sec->Page.MirrorMargins != options[0] || sec->Page.FacingPages != options[1];
  }
  for (int32_t i = 0; i < Sections->Count && (i + 1) * static_cast<int32_t>(sizeof(TPageParams)) <= Params.Size; ++i) {
    TSection* sec = Sections->Get<TSection>(i);
    TPageParams held;
    memcpy(&held, Params.Data + i * sizeof(TPageParams), sizeof(TPageParams));
    memcpy(Params.Data + i * sizeof(TPageParams), &sec->Page, sizeof(TPageParams));
    const bool changed = memcmp(&held, &sec->Page, sizeof(TPageParams)) != 0;
    sec->Page = held;
    if (changed && !everySection && Doc->Sections->IndexOf(sec) >= 0) ClearParLines(*Doc, sec->FirstPar, sec->LastPar);
  }
  Doc->FreePages();
  // Note texts, headers and footers take the width of whichever page they land on.
  ClearStoryLines(*Doc, everySection ? 0 : 1);
  Doc->PopFlags(3);
  Doc->SectionsChanged = 1;
  Doc->PageSettingsChanged = 1;
  for (int32_t i = 0; i < Doc->Sections->Count; ++i) {
    TSection* sec = Doc->Sections->Get<TSection>(i);
    sec->Page.MirrorMargins = options[0];
    sec->Page.FacingPages = options[1];
  }
  TPostActions& pa = Doc->GetPostActions();
  pa.ReformatFrom = 0;
  pa.Selection->Assign(*Doc->Selection);
}

namespace {

// Holds the field codes that a paragraph move must leave in place: they are taken out before
// the move and put back after it at the same place. The sub-operations that do it are records
// of this step only (every execution of the move repeats it), so they go to a scratch operation.
class TBoundaryCodes {
 public:
  TBoundaryCodes(TDoc* doc, int32_t par) : doc_(doc), pos_{par, 0}, scratch_(doc, 0) {
    doc_->PushOperation(&scratch_);
    size_t depth = doc_->PendingFieldCodes.size();
    try {
      TFlagScope moving(*doc_, dsMovingText);
      doc_->DetachFieldCodes(pos_, pos_, false);
    } catch (...) {
      doc_->PendingFieldCodes.resize(depth);
      doc_->PopOperation();
      throw;
    }
  }
  ~TBoundaryCodes() {
    if (!reattached_ && !doc_->PendingFieldCodes.empty()) doc_->PendingFieldCodes.pop_back();
    doc_->PopOperation();
  }
  TBoundaryCodes(const TBoundaryCodes&) = delete;
  TBoundaryCodes& operator=(const TBoundaryCodes&) = delete;
  void Reattach() {
    reattached_ = true;
    doc_->ReattachFieldCodes(pos_, pos_);
  }

 private:
  TDoc* doc_;
  TTextPos pos_;
  TOperation scratch_;
  bool reattached_ = false;
};

}  // namespace

void TMoveParsOp::Exchange() {
  TParList& list = *Doc->Paragraphs;
  if (Count <= 0 || Source < 0 || Source + Count > list.Count || Dest < 0 || Dest + Count > list.Count) return;
  std::unique_ptr<TBoundaryCodes> codes;
  if (KeepFieldCodes && Source != Dest) codes = std::make_unique<TBoundaryCodes>(Doc, std::min(Source, Dest));
  list.Move(Source, Count, Dest);
  if (StoryChange) {
    Doc->StoryCounts[SourceStory & 3] -= Count;
    Doc->StoryCounts[DestStory & 3] += Count;
    std::swap(SourceStory, DestStory);
  }
  int32_t first = std::min(Source, Dest);
  for (int32_t i = 0; i < Count; ++i) Doc->Par(Dest + i)->ClearLines(0, 0);
  std::swap(Source, Dest);
  Doc->ClearTableCaches();
  Doc->FieldsChanged();
  if (codes) codes->Reattach();
  Doc->InvalidateFrom(first);
  Doc->OutlineChanged = 1;
  Doc->StylesChanged = 1;
  Doc->SetFlag(dsRenumberLists, true);
  Doc->SetFlag(dsSectionRangesStale, true);
  Doc->RestartSpellCheck();
}

// ---------------------------------------------------------------------------------------------
// Tabs, styles and list levels

TFmtTabsOp::~TFmtTabsOp() {
  if (Ranges) ReleaseFragment(Ranges);
}

void TFmtTabsOp::Exchange() {
  if (Doc->DefaultTabInterval != TabInterval) {
    Doc->InvalidateFrom(0);
    std::swap(Doc->DefaultTabInterval, TabInterval);
    for (int32_t i = 0; i < Doc->ParCount(); ++i) {
      TPar& p = *Doc->Par(i);
      if (!UsesDefaultTabs(p)) continue;
      p.ClearLines(0, 0);
      if (p.IsNumbered()) p.Label->ClearLines(0, 0);
    }
    Doc->SetFlag(dsRenumberLists, true);
  }
  if (Executions++ == 0) {
    if (TabTable != kUndefined32 && Ranges) {
      TParFormat format = UndefinedParFormat;
      format.Set(TParFormat::TabTable, TabTable);
      Nested.reset(Doc->BeginOperation(0));
      try {
        Doc->FormatParagraphs(Ranges, nullptr, &format);
      } catch (...) {
        Doc->PopOperation();
        throw;
      }
      Doc->PopOperation();
    }
    if (Ranges) ReleaseFragment(Ranges);
    Ranges = nullptr;
  } else if (Nested) {
    Nested->Redo();
  }
}

bool StyleListInfoHasStyles(TOpArg info) {
  auto* i = reinterpret_cast<const TFormatStyleListInfo*>(info);
  return i && i->Styles && i->Styles->StyleCount() > 0;
}

void TDoc::FormatTabs(TOpArg a1, TOpArg a2) {
  auto op = std::make_unique<TFmtTabsOp>();
  op->Doc = this;
  op->TabInterval = static_cast<int32_t>(a1);
  op->TabTable = static_cast<int32_t>(a2);
  op->Ranges = GetSelOrCaretParRanges();
  op.release()->Execute();  // the record runs and goes to the open operation
}

TFormatStyleListInfo::TFormatStyleListInfo() : Styles(std::make_unique<TStyleList>()) {}

TFormatStyleListInfo::~TFormatStyleListInfo() {
  for (int32_t i = 0; i < Objects.Count; ++i) delete Objects.Get<TObject>(i);
}

void TFormatStyleListInfo::AddName(const WideString& name) {
  if (Names.IndexOf(name) < 0) Names.Add(name);
  int32_t index = Styles->IndexOfName(name);
  if (index < 0) return;
  std::unique_ptr<TList> derived(Styles->GetDerivedStyles(index, true));
  for (int32_t i = 0; derived && i < derived->Count; ++i)
    if (TStyle* s = Styles->StyleAt(static_cast<int32_t>((*derived)[i])))
      if (Names.IndexOf(s->Name) < 0) Names.Add(s->Name);
}

namespace {

// The style-dependent parts of the interface read the new list.
void StyleListSwapped(TDoc* doc) {
  doc->StylesChanged = 1;
  doc->InvalidateFrom(0);
  if (doc == GetActiveDoc()) RequestUIUpdate();
}

}  // namespace

void TFmtStyleListOp::ExecuteFirst() {
  if (!Info) return;
  std::unique_ptr<TStyleList> old = std::move(Doc->Styles);
  Doc->Styles = std::move(Info->Styles);
  Doc->Styles->OwnerDoc = Doc;
  // A failed re-application leaves the lists and the operation stack as they were.
  struct TRestore {
    TFmtStyleListOp* Op;
    std::unique_ptr<TStyleList>& Old;
    bool Done = false;
    ~TRestore() {
      if (Done) return;
      if (Op->Nested && Op->Doc->CurrentOp() == Op->Nested.get()) Op->Doc->PopOperation();
      Op->Info->Styles = std::move(Op->Doc->Styles);
      Op->Doc->Styles = std::move(Old);
    }
  } restore{this, old};
  if (Executions++ == 0) {
    if (Info->Names.Count() > 0) {
      // Old index -> new index, or -1 for a style left alone.
      const TStyleList& cur = *Doc->Styles;
      std::vector<int32_t> map(static_cast<size_t>(old->StyleCount()), -1);
      auto counterpart = [&](int32_t oldIndex) {
        for (int32_t j = 0; j < cur.StyleCount(); ++j)
          if (cur.StyleAt(j)->IndexScratch == oldIndex) return j;
        return -1;
      };
      for (int32_t i = 0; i < old->StyleCount(); ++i) {
        const TStyle* s = old->StyleAt(i);
        bool flagged = Info->Names.IndexOf(s->Name) >= 0;
        int32_t j = counterpart(i);
        if (j < 0) {
          flagged = true;
          j = 0;
          for (int32_t b = s->BasedOn, guard = 0; b >= 0 && b < old->StyleCount() && guard < old->StyleCount();
               b = old->StyleAt(b)->BasedOn, ++guard) {
            int32_t k = counterpart(b);
            if (k >= 0) {
              j = k;
              break;
            }
          }
        }
        if (j == i && (!flagged || (Info->Options & 2))) continue;
        map[static_cast<size_t>(i)] = j;
      }
      // Re-apply by runs of paragraphs of one old style (recorded in the nested operation).
      for (int32_t p = 0; p < Doc->ParCount();) {
        int32_t style = Doc->Par(p)->Format.Get(TParFormat::Style);
        int32_t q = p;
        while (q + 1 < Doc->ParCount() && Doc->Par(q + 1)->Format.Get(TParFormat::Style) == style) ++q;
        if (style >= 0 && style < static_cast<int32_t>(map.size()) && map[static_cast<size_t>(style)] >= 0) {
          int32_t target = map[static_cast<size_t>(style)];
          TTextRange run = TextRange(p, 0, q, Doc->ParLength(q));
          if (Info->Options & 6) {
            Doc->ApplyStyle(nullptr, &run, target, 1, nullptr, nullptr);
          } else {
            // Only what the definition changed reaches the text, so that the paragraphs keep
            // their own formatting.
            TCharFormat oldChar, newChar;
            TParFormat oldPar, newPar;
            old->StyleAt(style)->GetFormats(&oldChar, &oldPar, sfListIndents);
            cur.StyleAt(target)->GetFormats(&newChar, &newPar, sfListIndents);
            newPar.Set(TParFormat::Style, target);
            ClearEqualCharAttrs(newChar, oldChar);
            for (int i = 0; i < kParAttrCount; ++i)
              if (i != TParFormat::Style && newPar.Get(i) == oldPar.Get(i)) ClearParAttr(newPar, i);
            Doc->ApplyStyle(nullptr, &run, target, 1, &newChar, &newPar);
          }
        }
        p = q + 1;
      }
    }
    if (Info->Options & 1) Doc->UpdateStyle(Info->StyleIndex, false);
    if (Nested && Doc->CurrentOp() == Nested.get()) Doc->PopOperation();
  } else if (Nested) {
    Nested->Redo();
  }
  restore.Done = true;
  Info->Styles = std::move(old);
  StyleListSwapped(Doc);
}

void TFmtStyleListOp::Exchange() {
  if (!Info) return;
  if (Nested) Nested->Undo();
  std::swap(Doc->Styles, Info->Styles);
  Doc->Styles->OwnerDoc = Doc;
  StyleListSwapped(Doc);
}

TSelShapesOp::~TSelShapesOp() {
  if (Shapes) ReleaseList(Shapes);
}

void TSelShapesOp::Exchange() {
  if (Shapes)
    Doc->SelectedObjects->Assign(*Shapes);
  else
    Doc->SelectedObjects->Clear();
  Doc->ShapeSelectionChanged = 1;
}

void TFmtListLevelOp::Exchange() {
  if (!Level) return;
  std::swap(*Level, Held);
  Doc->SetFlag(dsRenumberLists, true);
}

void TFmtAutoListOp::Exchange() {
  if (!List || !Held) return;
  std::swap(List->SingleLevel, Held->SingleLevel);
  std::swap(List->Levels, Held->Levels);
  Doc->SetFlag(dsRenumberLists, true);
  Doc->OutlineChanged = 1;
}

// ---------------------------------------------------------------------------------------------
// Sections

namespace {

void SectionsSwapped(TDoc* doc, int32_t fromPar) {
  doc->SetFlag(dsSectionRangesStale, true);
  doc->InvalidateFrom(std::max(0, fromPar));
  doc->SectionsChanged = 1;
}

constexpr int32_t kSectFormatSize = static_cast<int32_t>(sizeof(TColumnSettings)) + 1;
constexpr int32_t kPageNumberingSize = 5;
constexpr int32_t kNoteOptionsSize = 13;

void PutNoteOptions(uint8_t* p, const TNoteOptions& o) {
  PutLE32(p, static_cast<uint32_t>(o.Location));
  PutLE32(p + 4, static_cast<uint32_t>(o.NumberFormat));
  PutLE32(p + 8, static_cast<uint32_t>(o.StartAt));
  p[12] = o.Restart;
}

TNoteOptions GetNoteOptions(const uint8_t* p) {
  return TNoteOptions{GetLE32s(p), GetLE32s(p + 4), GetLE32s(p + 8), p[12]};
}

}  // namespace

TFmtSectOp::~TFmtSectOp() {
  if (Sections) ReleaseList(Sections);
}

void TFmtSectOp::Add(TSection* section, const TSectFormat& format) {
  if (!Sections) Sections = AcquireList();
  Sections->Add(section);
  Formats.Append(&format.Columns, sizeof(TColumnSettings));
  Formats.AppendByte(format.BreakKind);
}

void TFmtSectOp::AddPageNumbering(TSection* section, uint8_t format, int32_t start) {
  if (!Sections) Sections = AcquireList();
  Sections->Add(section);
  Formats.AppendByte(format);
  Formats.AppendInt(start);
}

void TFmtSectOp::Exchange() {
  if (!Sections || Sections->Count == 0) return;
  Doc->UpdateSectionRanges();
  SectionsSwapped(Doc, Sections->Get<TSection>(0)->FirstPar);
  const int32_t size = PageNumbering ? kPageNumberingSize : kSectFormatSize;
  for (int32_t i = 0; i < Sections->Count && (i + 1) * size <= Formats.Size; ++i) {
    TSection* sec = Sections->Get<TSection>(i);
    uint8_t* block = Formats.Data + i * size;
    if (PageNumbering) {
      std::swap(sec->PageNumFormat, block[0]);
      int32_t start = GetLE32s(block + 1);
      PutLE32(block + 1, static_cast<uint32_t>(sec->PageNumStart));
      sec->PageNumStart = start;
      continue;
    }
    TColumnSettings held;
    memcpy(&held, block, sizeof held);
    memcpy(block, &sec->Columns, sizeof held);
    sec->Columns = held;
    std::swap(sec->BreakKind, block[sizeof held]);
  }
}

TSectionSettings TSectionSettings::Of(const TSection& s) {
  TSectionSettings r{s.Columns, s.BreakKind, s.Page, {}, s.PageNumFormat, s.PageNumStart, s.FootnoteOptions,
                     s.EndnoteOptions};
  for (int i = 0; i < 6; ++i) r.HeaderFooter[i] = s.HeaderFooter[i];
  return r;
}

void TSectionSettings::To(TSection& s) const {
  s.Columns = Columns;
  s.BreakKind = BreakKind;
  s.Page = Page;
  for (int i = 0; i < 6; ++i) s.HeaderFooter[i] = HeaderFooter[i];
  s.PageNumFormat = PageNumFormat;
  s.PageNumStart = PageNumStart;
  s.FootnoteOptions = FootnoteOptions;
  s.EndnoteOptions = EndnoteOptions;
}

void TExchSectFmtOp::Exchange() {
  if (!A || !B) return;
  TSectionSettings a = TSectionSettings::Of(*A);
  TSectionSettings::Of(*B).To(*A);
  a.To(*B);
  SectionsSwapped(Doc, 0);
}

void TAssignSectOp::ExecuteFirst() {
  if (!Target || !Source) return;
  Saved = TSectionSettings::Of(*Target);
  TSectionSettings::Of(*Source).To(*Target);
  SectionsSwapped(Doc, std::min(Target->FirstPar, Source->FirstPar));
}

void TAssignSectOp::Exchange() {
  if (!Target || !Source) return;
  Saved.To(*Target);
  SectionsSwapped(Doc, std::min(Target->FirstPar, Source->FirstPar));
}

void TChgSectHeadersOp::Exchange() {
  if (!Section) return;
  for (int i = 0; i < 6; ++i) std::swap(Section->HeaderFooter[i], HeaderFooter[i]);
  Doc->UpdateSectionRanges();
  SectionsSwapped(Doc, Section->FirstPar);
}

TFmtNotesOp::~TFmtNotesOp() {
  if (Sections) ReleaseList(Sections);
}

void TFmtNotesOp::Add(TSection* section, const TNoteOptions& footnotes, const TNoteOptions& endnotes) {
  if (!Sections) Sections = AcquireList();
  Sections->Add(section);
  uint8_t block[2 * kNoteOptionsSize];
  PutNoteOptions(block, footnotes);
  PutNoteOptions(block + kNoteOptionsSize, endnotes);
  Options.Append(block, sizeof block);
}

void TFmtNotesOp::Exchange() {
  Changed = false;
  for (int32_t i = 0; Sections && i < Sections->Count && (i + 1) * 2 * kNoteOptionsSize <= Options.Size; ++i) {
    TSection* sec = Sections->Get<TSection>(i);
    uint8_t* block = Options.Data + i * 2 * kNoteOptionsSize;
    TNoteOptions foot = GetNoteOptions(block), end = GetNoteOptions(block + kNoteOptionsSize);
    if (foot == sec->FootnoteOptions && end == sec->EndnoteOptions) continue;
    PutNoteOptions(block, sec->FootnoteOptions);
    PutNoteOptions(block + kNoteOptionsSize, sec->EndnoteOptions);
    sec->FootnoteOptions = foot;
    sec->EndnoteOptions = end;
    Changed = true;
  }
  if (Changed) {
    Doc->InvalidateFrom(0);
    Doc->SectionsChanged = 1;
  }
  if (!SameCharFormat(FootnoteMark, Doc->FootnoteMarkFormat)) {
    std::swap(FootnoteMark, Doc->FootnoteMarkFormat);
    Changed = true;
  }
  if (!SameCharFormat(EndnoteMark, Doc->EndnoteMarkFormat)) {
    std::swap(EndnoteMark, Doc->EndnoteMarkFormat);
    Changed = true;
  }
}

void TChgDocPropsOp::Exchange() {
  TDocProps& d = Doc->DocProps;
  for (auto member : {&TDocProps::Title, &TDocProps::Subject, &TDocProps::Author, &TDocProps::Manager,
                      &TDocProps::Company, &TDocProps::Category, &TDocProps::Keywords, &TDocProps::Comments})
    std::swap(d.*member, Props.*member);
  Doc->DocPropsChanged = 1;
  Doc->FieldRefreshRequest = 1;
}

void TChgSectBreakOp::Exchange() {
  if (Par < 0 || Par >= Doc->ParCount()) return;
  // The section whose break code ends the paragraph.
  const TMemory& t = Doc->Par(Par)->Text;
  TSection* sec = nullptr;
  for (int32_t b = 0; b + kInlineCodeSize <= t.Size;) {
    if (GetLE16(t.Data + b) != 0) {
      b += 2;
      continue;
    }
    if (t.Data[b + 2] == icSectionBreak) sec = HandleTo<TSection>(static_cast<THandle32>(GetLE32s(t.Data + b + 3)));
    b += kInlineCodeSize;
  }
  if (!sec) return;
  bool bothPageKinds = sec->BreakKind != 0 && Kind != 0;
  std::swap(sec->BreakKind, Kind);
  Doc->UpdateSectionRanges();
  SectionsSwapped(Doc, bothPageKinds ? Par : sec->FirstPar);
}
