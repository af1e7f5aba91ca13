// The sub-operations of the core: paragraph bytes, formats, insertion and deletion, and the
// objects of a text (the swaps, page parameters, moved paragraphs, tabs, styles, list levels and
// sections are in document/SubOpsSwaps.cpp). Every exchange step leaves the paragraphs it touched
// in their canonical form (normalised codes, format codes of one place in attribute order), so
// that undo and redo give back the same bytes, not only the same look.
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
  // A position is a character or an object code; format and field codes take none. The walk steps
  // 2 bytes for a character and kInlineCodeSize for a code, so it has to begin on a unit boundary.
  // An "A", one format code and one object code give 2.
  int32_t n = 0;
  for (int32_t b = 0; b + 2 <= size;) {
    if (GetLE16(data + b) == 0) {
      // A code cut off by the end of the block ends the count, so its missing bytes are not read.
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

// Layout of an inline code: a zero word that no character can have, the kind byte, the value as 32
// bits little-endian, and a closing word of 1.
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
  // Empty when the formats agree. Callers put the codes behind the new or joined text, so that
  // what follows keeps the look of want.
  std::vector<uint8_t> out;
  for (int k = 0; k < kCharAttrCount; ++k)
    if (have.Get(k) != want.Get(k)) AppendAttrCode(out, k, want.Get(k));
  return out;
}

// The size test lets callers pass the data of an empty vector, which may be a null pointer.
void InsertBytes(TPar& par, int32_t at, const void* p, int32_t n) {
  if (n > 0) par.Text.Insert(at, p, n);
}

// Steps of two bytes are enough here because the search ends at the first code, and up to there
// each unit is two bytes long. The block must hold no paragraph-format record, whose bytes could
// look like a code.
bool BlockHasCodes(const uint8_t* data, int32_t size) {
  for (int32_t b = 0; b + 2 <= size; b += 2)
    if (GetLE16(data + b) == 0) return true;
  return false;
}

// Walks the codes of a text block (skipping the paragraph-format records after breaks).
template <class F>
void ForEachBlockCode(const uint8_t* data, int32_t size, F f) {
  // The format record after a break is raw bytes that may contain zero words. It is stepped over
  // whole, as otherwise those bytes would be taken for codes and the walk would lose its unit
  // boundaries.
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

bool BlockHasSectionBreak(const uint8_t* data, int32_t size) {
  bool found = false;
  ForEachBlockCode(data, size, [&](uint8_t kind, int32_t) { found = found || kind == icSectionBreak; });
  return found;
}

void Touch(TPar& par) {
  par.TextChanged();
  par.ClearLines(0, 0);
}

}  // namespace

int32_t ByteOfPos(const TPar& par, int32_t pos) { return par.WalkToPos(pos, nullptr); }

// Passes at most count field codes that stand directly one after another from byte; a character, a
// format code or an object code ends the run. With field codes at bytes 20 and 29, a start of 20
// and a count of 1 give 29.
int32_t SkipFieldCodes(const TPar& par, int32_t byte, int32_t count) {
  const TMemory& t = par.Text;
  for (; count > 0 && byte + kInlineCodeSize <= t.Size && GetLE16(t.Data + byte) == 0 && IsFieldCodeKind(t.Data[byte + 2]);
       --count)
    byte += kInlineCodeSize;
  return byte;
}

// The gap is where the codes standing before a position begin, while ByteOfPos gives the byte of
// the position itself. Inserting at the gap puts bytes ahead of those codes, inserting at
// ByteOfPos puts them behind.
int32_t GapByteOfPos(const TPar& par, int32_t pos) {
  if (pos <= 0) return 0;
  int32_t gap = 0;
  par.WalkToPos(pos, &gap);
  return gap;
}

TCharFormat FormatBeforeByte(const TPar& par, int32_t byte) { return par.FormatBefore(byte); }

void CanonicalizePar(TPar& par) {
  // Both marks are needed: normalised codes may still be out of attribute order, which is what
  // Canonical adds.
  if ((par.Flags & pfNormalized) && par.Canonical) return;
  par.NormalizeCodes();
  TMemory& t = par.Text;
  for (int32_t b = 0; b + 2 <= t.Size;) {
    if (GetLE16(t.Data + b) != 0) {
      b += 2;
      continue;
    }
    // A run holds adjacent format codes alone. A field or object code ends it, so format codes are
    // not moved across one.
    int32_t e = b;
    while (e + kInlineCodeSize <= t.Size && GetLE16(t.Data + e) == 0 && IsFormatCodeKind(t.Data[e + 2]))
      e += kInlineCodeSize;
    int32_t n = (e - b) / kInlineCodeSize;
    if (n > 1) {
      // Insertion sort of the 9-byte records by kind (runs are short).
      uint8_t tmp[kInlineCodeSize];
      for (int32_t i = 1; i < n; ++i) {
        memcpy(tmp, t.Data + b + i * kInlineCodeSize, kInlineCodeSize);
        // The strict comparison leaves codes of equal kind in their order. Kinds 5, 2, 3 become 2,
        // 5, 3 and then 2, 3, 5.
        int32_t j = i;
        while (j > 0 && t.Data[b + (j - 1) * kInlineCodeSize + 2] > tmp[2]) {
          memcpy(t.Data + b + j * kInlineCodeSize, t.Data + b + (j - 1) * kInlineCodeSize, kInlineCodeSize);
          --j;
        }
        memcpy(t.Data + b + j * kInlineCodeSize, tmp, kInlineCodeSize);
      }
    }
    // With no run found, b stands on a field or object code, or on a cut-off one. Stepping over it
    // keeps the loop moving.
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

// A swap is its own inverse, so the same call serves for doing, undoing and redoing.
void TChgDefLangOp::Exchange() { std::swap(Doc->DefaultLanguage, Language); }

void TNoteSepOp::Exchange() {
  Doc->InvalidateFrom(0);
  std::swap(Doc->NoteSeparators, Value);
}

// One record takes 10 bytes: the paragraph, a count of 1, the attribute and its new value.
// Exchange walks the records in the same order in both directions, so an attribute of a paragraph
// should be recorded once.
void TFmtParsOp::Add(int32_t par, int attr, int32_t value) {
  Changes.AppendInt(par);
  Changes.AppendByte(1);
  Changes.AppendByteInt(static_cast<uint8_t>(attr), value);
}

void TFmtParsOp::Exchange() {
  int32_t first = INT32_MAX;
  // Each record has a 5-byte head (paragraph and count) and then count entries of 5 bytes.
  // Exchange accepts counts above 1, though Add writes one entry per record.
  for (int32_t b = 0; b + 5 <= Changes.Size;) {
    int32_t par = GetLE32s(Changes.Data + b);
    int n = Changes.Data[b + 4];
    b += 5;
    // A paragraph outside the document gives null. Its entries are still stepped over, so that the
    // next record is read from the right byte.
    TPar* p = par >= 0 && par < Doc->ParCount() ? Doc->Par(par) : nullptr;
    for (int i = 0; i < n && b + 5 <= Changes.Size; ++i, b += 5) {
      int attr = Changes.Data[b];
      if (!p || attr >= kParAttrCount) continue;
      int32_t held = GetLE32s(Changes.Data + b + 1);
      // The held value goes into the paragraph and the paragraph's value into the record, in
      // place, which turns the record into its own undo.
      int32_t mine = p->Format.Get(attr);
      p->Format.Set(attr, held);
      PutLE32(Changes.Data + b + 1, static_cast<uint32_t>(mine));
      if (attr == TParFormat::Style || attr == TParFormat::OutlineLevel) Doc->StylesChanged = 1;
      // The comparison with LeftIndent takes in each attribute numbered up to it, so this test
      // depends on the order of the attribute numbers.
      if (attr == TParFormat::TabTable || attr == TParFormat::List || attr == TParFormat::ListLevel ||
          attr <= TParFormat::LeftIndent || attr == TParFormat::RightIndent)
        Doc->SetFlag(dsRenumberLists, true);
    }
    if (p) {
      p->ClearLines(0, 0);
      first = std::min(first, par);
    }
  }
  // Records may come in any paragraph order, so the lowest one touched decides where layout starts
  // again. INT32_MAX means that none was touched.
  if (first != INT32_MAX) Doc->InvalidateFrom(first);
  Doc->OutlineChanged = 1;
  Doc->ClearTableCaches();
}

// ---------------------------------------------------------------------------------------------
// TFmtFontOp

void TFmtFontOp::ExecuteFirst() {
  // Removed holds, for each paragraph that lost codes, its index, the size of its entries and the
  // entries. An entry is a position, a count byte and that many pairs of kind byte and 32-bit
  // value. Exchange reads the same layout back.
  Removed.SetSize(0);
  Doc->InvalidateFrom(FirstPar);
  for (int32_t pi = FirstPar; pi <= LastPar && pi < Doc->ParCount(); ++pi) {
    TPar& p = *Doc->Par(pi);
    CanonicalizePar(p);
    // The first paragraph starts at StartOffset, the last ends at EndOffset and those between are
    // taken whole. From paragraph 3 offset 4 to paragraph 5 offset 2, paragraph 3 is formatted
    // from 4 to its end, 4 entirely and 5 over positions 0 and 1.
    int32_t s = pi == FirstPar ? StartOffset : 0;
    int32_t e = pi == LastPar ? std::min(EndOffset, p.Length) : p.Length;
    if (s >= e) continue;
    // Text after the range in the same paragraph must keep its look. Its format is read now,
    // because the codes that produce it may be among those taken out below.
    bool restore = e < p.Length;
    TCharFormat endFormat = restore ? FormatBeforeByte(p, ByteOfPos(p, e)) : DefaultCharFormat;
    // Take out the codes of the applied attributes inside the range, recording them.
    int32_t from = GapByteOfPos(p, s), to = GapByteOfPos(p, e);
    std::vector<uint8_t> kept;
    kept.reserve(static_cast<size_t>(to - from));
    TMemory entry;
    // pos follows the text position, entryPos is the position of the open entry, and countAt is
    // the index of its count byte. An index stays right when the entry's memory grows, where a
    // pointer might not.
    int32_t pos = s, entryPos = -1, countAt = -1;
    for (int32_t b = from; b < to;) {
      if (GetLE16(p.Text.Data + b) == 0) {
        uint8_t kind = p.Text.Data[b + 2];
        // kUndefined32 marks an attribute that this operation does not apply; codes of such
        // attributes are kept.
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
          // The position moves on for object codes as it does for characters, which keeps the
          // recorded positions in step with CountPositions.
          if (IsObjectCodeKind(kind)) ++pos;
        }
        b += kInlineCodeSize;
      } else {
        kept.insert(kept.end(), p.Text.Data + b, p.Text.Data + b + 2);
        ++pos;
        b += 2;
      }
    }
    // The bytes of the range are replaced by the same bytes without the recorded codes. No
    // character or object code is lost, so the paragraph's positions and length stay the same.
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
      // The old values go in at the gap, ahead of the codes already standing before the end
      // position, so that a change of format recorded there still takes effect.
      InsertBytes(p, GapByteOfPos(p, e), codes.data(), static_cast<int32_t>(codes.size()));
    }
    std::vector<uint8_t> codes;
    for (int k = kCharAttrCount - 1; k >= 0; --k)
      if (AppliedFormat.Get(k) != kUndefined32) AppendAttrCode(codes, k, AppliedFormat.Get(k));
    // Placed behind the codes left before the first position, directly ahead of the text they
    // apply to.
    InsertBytes(p, ByteOfPos(p, s), codes.data(), static_cast<int32_t>(codes.size()));
    Touch(p);
    CanonicalizePar(p);
    // The format in force behind the range is kept for Exchange, which needs it to hold that text
    // steady while the start of the range changes back.
    if (pi == LastPar) After = InternCharFormat(restore ? FormatBeforeByte(p, ByteOfPos(p, e)) : endFormat);
  }
  Applied = InternCharFormat(AppliedFormat);
  Doc->SetFlag(dsRenumberLists, true);
  Doc->OutlineChanged = 1;
}

// Gives the range its former formats back: the old values and the recorded codes are put in again,
// and the text behind the range is held at After.
void TFmtFontOp::Exchange() {
  Doc->InvalidateFrom(FirstPar);
  TCharFormat after = GetInternedCharFormat(After);
  // The recorded codes by paragraph.
  struct Rec {
    int32_t par;
    int32_t body, size;
  };
  // The records are indexed without copying: body is the offset behind the 8-byte head. One
  // position with three codes takes 4 + 1 + 15 = 20 bytes, so a record at 0 has its body at 8 and
  // the next record starts at 28.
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
      // Without these codes the values restored at the start or inside the range would run on into
      // the text behind it.
      std::vector<uint8_t> codes;
      for (int k = 0; k < kCharAttrCount; ++k)
        if (AppliedFormat.Get(k) != kUndefined32) AppendAttrCode(codes, k, after.Get(k));
      InsertBytes(p, ByteOfPos(p, e), codes.data(), static_cast<int32_t>(codes.size()));
    }
    // Recorded codes, from the last position to the first.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> atPos;
    for (const Rec& r : recs) {
      if (r.par != pi) continue;
      // Unpacks the entries as ExecuteFirst packed them: a position, a count byte, then 5 bytes
      // for each code.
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
    // Read at the gap, before any code of the start position, this is the format that flowed into
    // the range from the text ahead of it.
    TCharFormat before = FormatBeforeByte(p, GapByteOfPos(p, s));
    // Inherited values come first and the codes recorded at the start position after them, because
    // a later code wins. An inherited size of 10 with a recorded 12 gives 10 and then 12, so the
    // text gets 12.
    std::vector<uint8_t> startCodes;
    for (int k = 0; k < kCharAttrCount; ++k)
      if (AppliedFormat.Get(k) != kUndefined32) AppendAttrCode(startCodes, k, before.Get(k));
    for (auto& [pos, codes] : atPos) {
      // Codes of the start position are held back here, since they have to follow the inherited
      // values in one block.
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
  // Comes after the objects are freed, because their handles are read from this buffer.
  if (Flags & idOwnsBuffer) delete Text;
  if (KeptCodes) ReleaseList(KeptCodes);
}

void TInsDelOp::Exchange() {
  // Taken before the flag is flipped, since the steps after the change still need to know which
  // way it went.
  bool inserting = !(Flags & idInDocument);
  NoteInsDelForLastEdits(*this, inserting, true);
  if (Flags & idInDocument)
    Remove();
  else
    Insert();
  // Insert and Remove test nothing themselves: this bit alone says whether the text is in the
  // document, and flipping it makes the next Exchange do the opposite.
  Flags ^= idInDocument;
  ++Steps;
  // Breaks was set by the call just made. With Start.Par 4 and 2 breaks, an insertion moves
  // paragraphs from 5 on by +2 and reports 4 to 6 as changed; a removal moves those from 7 on by
  // -2 and reports 4.
  if (Breaks > 0 && inserting)
    Doc->FieldParagraphsShifted(Start.Par, Start.Par + Breaks, Start.Par + 1, Breaks);
  else if (Breaks > 0)
    Doc->FieldParagraphsShifted(Start.Par, Start.Par, Start.Par + Breaks + 1, -Breaks);
  else
    Doc->FieldPositionsChanged(Start.Par, Start.Par);
  // The flag is already flipped here, so the caret lands behind inserted text and at the place
  // where removed text stood.
  CaretPos = (Flags & idInDocument) ? End : Start;
  if (Breaks > 0 || Doc->IsTablePar(CaretPos.Par)) Doc->ClearTableCaches();
  // List paragraphs came or went, or a list item's start (which gives its label its format)
  // changed: the labels are counted again. Typing inside a paragraph leaves them alone, and so do
  // paragraphs outside lists and tables that come or go.
  if ((Breaks > 0 && BreaksTouchLists()) ||
      (Start.Offset == 0 && Start.Par < Doc->ParCount() && ListOfFormat(Doc->Par(Start.Par)->Format)))
    Doc->SetFlag(dsRenumberLists, true);
  // A heading's text changed: the document map shows it.
  if (Start.Par < Doc->ParCount()) {
    const int32_t level = Doc->Par(Start.Par)->Format.Get(TParFormat::OutlineLevel);
    if (level >= 0 && level <= 8) Doc->OutlineChanged = 1;
  }
  NoteInsDelForLastEdits(*this, inserting, false);
  // The paragraphs the text went into or came out of are checked again.
  const int32_t lastChanged = std::min(Doc->ParCount() - 1, Start.Par + (inserting ? Breaks : 0));
  for (int32_t p = Start.Par; p <= lastChanged; ++p) Doc->Par(p)->SpellingChanged();
  Doc->InvalidateSpelling();
}

bool TInsDelOp::BreaksTouchLists() const {
  // The paragraphs in the document around the edit, and those the removed text holds.
  for (int32_t i = Start.Par, last = std::min(Doc->ParCount() - 1, Start.Par + Breaks); i <= last; ++i)
    if (ListOfFormat(Doc->Par(i)->Format) || Doc->IsTablePar(i)) return true;
  // Inserted paragraphs were covered by the loop above. After a removal they exist only in Text,
  // so their formats are looked up in the records behind the breaks.
  if ((Flags & idInDocument) || !Text) return false;
  const uint8_t* data = Text->Data;
  for (int32_t b = 0, size = Text->Size; b + 2 <= size;) {
    uint16_t u = GetLE16(data + b);
    if (u == 0) {
      b += kInlineCodeSize;
    } else if (u == kParBreakMark && b + 4 + kParFormatSize <= size && GetLE16(data + b + 2) == kParFormatMark) {
      // Copied out rather than read in place, because the odd length of the inline codes can leave
      // the record at an unaligned address.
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
  // A start behind the last paragraph has no paragraph to split. With breaks the text brings its
  // own paragraphs; without them the start is moved to the end of the last paragraph.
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
  // No Text means a single character kept in SingleChar. Its two bytes are laid out in a local
  // buffer that has to outlive data, which points to it.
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
  // A negative LeadingCodes means the count is not yet known, and all field codes in a row are
  // passed. With the gap at byte 10 and two field codes there, g is 28 and LeadingCodes becomes 2.
  int32_t g = LeadingCodes < 0 ? SkipFieldCodes(p, gap) : SkipFieldCodes(p, gap, LeadingCodes);
  // The removal that undoes this insertion keeps just these codes before the text: a text that
  // begins with field codes of its own takes them away again.
  LeadingCodes = (g - gap) / kInlineCodeSize;
  bool hasNext = Start.Offset < p.Length;
  // Read before the text goes in, since the inserted codes would change what this position
  // inherits.
  TCharFormat next = hasNext ? FormatBeforeByte(p, ByteOfPos(p, Start.Offset)) : DefaultCharFormat;

  if (Breaks == 0) {
    const int32_t oldSize = p.Text.Size;
    InsertBytes(p, g, data, size);
    p.KeepAnchorBefore(g, oldSize);
    int32_t inserted = size;
    if (hasNext) {
      // If the new text ends in another format than the following text had, codes behind it switch
      // back. Inserting text that ends in bold before plain text adds one code with the plain
      // value.
      std::vector<uint8_t> fix = FixCodes(FormatBeforeByte(p, g + size), next);
      InsertBytes(p, g + size, fix.data(), static_cast<int32_t>(fix.size()));
      p.KeepAnchorBefore(g, oldSize + size);
      inserted += static_cast<int32_t>(fix.size());
    }
    int32_t added = CountPositions(data, size);
    End = TTextPos{Start.Par, Start.Offset + added};
    // When the local normalisation declines, the length is still the old one, so it is raised here
    // and the whole paragraph is put into canonical form.
    if (!p.NormalizeEdit(g, inserted, 0, 0, hasNext ? &next : nullptr)) {
      p.Length += added;
      p.TextChanged();
      CanonicalizePar(p);
    }
    // The paragraph's lines are broken again; layout keeps its pages when they fit as before.
    Doc->RelayoutParInPlace(Start.Par);
  } else {
    // Asked before the paragraphs change, because the answer is about the state before the edit.
    const bool foldsCurrent = Doc->FoldsCurrent();
    // Chunks of the block: [begin, end) bytes, with the paragraph format after their break.
    struct Chunk {
      int32_t begin, end;
      const uint8_t* format;
    };
    // A text with n breaks gives n + 1 chunks. "ab", break, "cd", break, "ef" gives three: "ab"
    // ends the current paragraph, "cd" becomes a paragraph and "ef" starts the last one, followed
    // by the old tail. The format pointers lead into the block, so it must live until the
    // paragraphs are built.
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
    // A paragraph's format goes with its end. The old end moves to the last new paragraph, which
    // therefore gets this format, while the current paragraph takes the one stored with the first
    // break.
    TParFormat orig = p.Format;
    // The tail is copied before the paragraph is cut at g, which drops those bytes.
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
          // Compared before the tail is appended, so the format is the one at the end of the
          // inserted text, and the codes land between it and the tail.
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
    // Counts the last chunk alone: the tail behind it is old text and not part of the insertion.
    End = TTextPos{Start.Par + nBreaks,
                   CountPositions(data + chunks.back().begin, chunks.back().end - chunks.back().begin)};
    (void)last;
    if ((Story & 3) == 0 && !BlockHasSectionBreak(data, size))
      Doc->SectionParagraphsShifted(Start.Par, nBreaks);
    else
      Doc->SetFlag(dsSectionRangesStale, true);
    Doc->OutlineChanged = 1;
    Doc->InvalidateTextFrom(Start.Par, Start.Par + nBreaks, foldsCurrent);
  }
  // The text now lives in the paragraphs, and Remove builds a new buffer from them. The buffer
  // goes last, since chunks and formats pointed into it.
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
  // Makes one paragraph of the bytes from from up to to. A part without a stored format gets the
  // default one, as there is no split paragraph to inherit from.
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
  // Here Breaks counts paragraphs added, including a last part without a break: "a", break, "b"
  // gives 2. End is then offset 0 one past the last paragraph, the form by which Remove recognises
  // an appended text.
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
  // Each paragraph is saved with a break and its format behind it, the last one too, so that
  // putting the text back makes the same number of paragraphs.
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
  // Layout restarts one paragraph earlier because the one at Start.Par is gone. Remove has made
  // sure that Start.Par is above 0.
  Doc->InvalidateFrom(Start.Par - 1);
}

void TInsDelOp::Remove() {
  const bool foldsCurrent = Doc->FoldsCurrent();
  // Whole paragraphs up to the end of the document have no following paragraph to join with, so
  // they are taken out as units. The general path below would move End back into the last
  // paragraph.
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
  // The cut ends at the gap, so codes standing before the first remaining position stay in the
  // document.
  int32_t b1 = GapByteOfPos(e, End.Offset);
  bool hasNext = End.Offset < e.Length;
  TCharFormat next = hasNext ? FormatBeforeByte(e, ByteOfPos(e, End.Offset)) : DefaultCharFormat;
  TCharFormat prev = FormatBeforeByte(p, b0);
  // Worked out while the removed text is still there. If that text switched to a format the rest
  // relies on, these codes take over the switch.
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
    // The saved text is the end of the first paragraph, the paragraphs between, and the start of
    // the last up to the cut, with each break carrying the format of the paragraph it ends. Insert
    // reads the formats back from there.
    saved->Append(p.Text.Data + b0, p.Text.Size - b0);
    AppendParBreakWithFormat(*saved, p.Format);
    for (int32_t i = Start.Par + 1; i < End.Par; ++i) {
      TPar* m = Doc->Par(i);
      CanonicalizePar(*m);
      saved->AppendMemory(m->Text);
      AppendParBreakWithFormat(*saved, m->Format);
    }
    saved->Append(e.Text.Data, b1);
    // Copied because the paragraph that owns these bytes is deleted below.
    std::vector<uint8_t> rest(e.Text.Data + b1, e.Text.Data + e.Text.Size);
    p.Text.SetSize(b0);
    p.Text.Append(fix.data(), static_cast<int32_t>(fix.size()));
    p.Text.Append(rest.data(), static_cast<int32_t>(rest.size()));
    // The joined paragraph ends where the last one did and so takes its format. The first
    // paragraph's own format is in the saved text and returns with it.
    p.Format = e.Format;
    p.Length = CountPositions(p.Text.Data, p.Text.Size);
    Breaks = End.Par - Start.Par;
    // The paragraph e refers to is among those deleted, so e must not be used from here on.
    Doc->Paragraphs->DeleteObjects(Start.Par + 1, Breaks);
    Doc->StoryCounts[Story & 3] -= Breaks;
    if ((Story & 3) == 0 && !BlockHasSectionBreak(saved->Data, saved->Size))
      Doc->SectionParagraphsShifted(Start.Par, -Breaks);
    else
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
  // One plain character is kept in SingleChar without a buffer; Insert sees the null Text and uses
  // it. A zero word would be the start of a code and does not qualify.
  if (saved->Size == 2 && GetLE16(saved->Data) != 0) {
    SingleChar = GetLE16(saved->Data);
    if (Flags & idOwnsBuffer) delete Text;
    Text = nullptr;
    Flags &= static_cast<uint8_t>(~idOwnsBuffer);
  } else {
    if (Flags & idOwnsBuffer) delete Text;
    // The record now owns the removed text, and with it the duty to free its objects if it is
    // destroyed while the text is out of the document.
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

// The byte of the count-th field code (after skip field codes, at most all of them) at the gap
// before position pos; with a code to find, the byte of that code (or -1) and its skip count.
int32_t FieldCodeSlot(const TPar& p, int32_t pos, int32_t skip) {
  // Finds the place to put a field code back, using the skip count FindFieldCode gave when it was
  // taken out. With fewer field codes in a row than skip, it stops behind the last of them.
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
  // Searches just the codes before this position; a character or an object code ends it. Format
  // codes are passed without being counted, so skip is the number of field codes ahead of the one
  // found.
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
  // Puts the objects named by the codes on the document's lists or takes them off; the objects
  // themselves live on, so a removal can be undone. A field goes by its start code alone, and a
  // handle that leads to no object is passed over.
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
        // A section already listed is not added twice. A new one goes to the front whatever its
        // place in the text, and the section ranges are marked stale.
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

// Clears the document's references to a field about to be deleted, which would otherwise be left
// dangling. A null document or field is accepted, so callers need not test.
void ForgetField(TDoc* doc, const TField* f) {
  if (!doc || !f) return;
  doc->RemoveFromLinkHistory(f);
  if (doc->LastBookmarkField == f) doc->LastBookmarkField = nullptr;
  if (doc->LastIndexEntryField == f) doc->LastIndexEntryField = nullptr;
}

// A shape whose code or anchor is out of the text for good goes with the text that held it.
void FreeDeletedShape(TDoc* doc, TShape* shape) {
  // A shape that is not marked deleted is still in use and stays. The list test keeps a shape that
  // the document no longer holds from being removed again.
  if (doc && shape && shape->IsDeleted() && doc->Graphics->IndexOf(shape) >= 0) doc->RemoveShape(shape);
}

void FreeBlockObjects(TDoc* doc, const uint8_t* data, int32_t size) {
  ForEachBlockCode(data, size, [&](uint8_t kind, int32_t value) {
    if (kind == icFieldStart) {
      // The order matters: the shape is reached through the field and the document forgets the
      // field before it is deleted. With a null field each of these steps does nothing.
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
  // The field belongs to this record when it is out of the document, both its codes were handled
  // (Parts 3) and bit 0 of OpFlags is clear. Otherwise it is left alone.
  if (!Present && Parts == 3 && !(OpFlags & 1)) {
    if ((OpFlags & 2) && Field) FreeDeletedShape(Doc, Field->Object);
    ForgetField(Doc, Field);
    delete Field;
  }
}

void TInsDelFieldOp::Exchange() {
  // Leaves everything as it is, Present included, when there is no field or a paragraph index lies
  // outside the document.
  if (!Field || StartPar >= Doc->ParCount() || EndPar >= Doc->ParCount()) return;
  Doc->InvalidateFrom((Parts & 1) ? StartPar : EndPar);
  int32_t handle = static_cast<int32_t>(Field->Handle);
  if (Present) {
    // The end code goes out before the start code, and below they come back in the opposite order,
    // so each skip count meets the same codes again. For an empty field at one position with no
    // other codes, EndSkip is 1, counted with the start code present, and StartSkip is 0.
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
    // Moving a single end of a field leaves it in the document's list; it is taken off when both
    // codes go.
    if (Parts == 3) Doc->Fields->Remove(Field);
    if ((OpFlags & 2) && Field->Object) Field->Object->SetDeleted(true);
    Present = 0;
  } else {
    // The two codes differ in the kind byte alone, so the rest, with the field's handle as value,
    // is filled in once.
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
