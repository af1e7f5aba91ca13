#include "document/Par.h"
#include "document/Shapes.h"

#include <algorithm>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"

namespace {

// One element of a paragraph buffer: a UTF-16 unit or a whole inline code.
struct TItem {
  bool Code;
  uint8_t Kind;
  int32_t Value;
  char16_t Ch;
  bool Deleted;
};

// Reads a buffer into items. A damaged tail (a code cut short) is dropped.
void ReadItems(const TMemory& text, std::vector<TItem>& items) {
  items.clear();
  int32_t b = 0;
  while (b + 2 <= text.Size) {
    uint16_t u = GetLE16(text.Data + b);
    if (u == 0) {
      if (b + kInlineCodeSize > text.Size) break;
      items.push_back({true, text.Data[b + 2], GetLE32s(text.Data + b + 3), 0, false});
      b += kInlineCodeSize;
    } else {
      items.push_back({false, 0, 0, static_cast<char16_t>(u), false});
      b += 2;
    }
  }
}

bool TakesPosition(const TItem& it) { return !it.Code || IsObjectCodeKind(it.Kind); }

TField* FieldOf(const TItem& it) { return HandleTo<TField>(static_cast<THandle32>(it.Value)); }

int FieldKind(const TField* f) { return f ? f->Kind : 255; }

bool IsIndexEntry(const TField* f) { return f && f->Kind == fkField && f->Type == ftIndexEntry; }

bool IsKind234(int kind) { return kind == 2 || kind == 3 || kind == 4; }

// Whether a field code f moves before the code p directly in front of it.
bool FieldCodeMovesBefore(const TItem& f, const TItem& p) {
  if (TakesPosition(p)) return false;
  if (IsFormatCodeKind(p.Kind)) return true;
  TField* ff = FieldOf(f);
  TField* pf = FieldOf(p);
  int fk = FieldKind(ff), pk = FieldKind(pf);
  bool fStart = f.Kind == icFieldStart, pStart = p.Kind == icFieldStart;
  if (fStart && IsKind234(fk) && pStart && pk != fk) return true;
  if (fStart && fk == 2 && !pStart && (pk == 1 || IsIndexEntry(pf))) return true;
  if (!fStart && !IsKind234(fk) && !pStart && IsKind234(pk)) return true;
  if (!fStart && IsIndexEntry(ff) && p.Value != f.Value) return true;
  return false;
}

// Scratch buffers of GetPlainText, one per depth, and the cache of one paragraph's text.
struct PlainTextState {
  std::vector<std::unique_ptr<TMemory>> buffers;
  int32_t depth = 0;
  TMemory cache;
  const TPar* cached = nullptr;
  PlainTextState() { cache.SetSize(512); }
};

PlainTextState& PlainState() {
  static PlainTextState* state = new PlainTextState();  // lives to the end of the process
  return *state;
}

// Writes the plain text of a buffer, NUL-terminated, into m.
void BuildPlainText(const TMemory& text, TMemory& m) {
  int32_t count = 0;
  for (int32_t b = 0; b + 2 <= text.Size;) {
    if (GetLE16(text.Data + b) == 0) {
      if (b + kInlineCodeSize > text.Size) break;
      if (IsObjectCodeKind(text.Data[b + 2])) ++count;
      b += kInlineCodeSize;
    } else {
      ++count;
      b += 2;
    }
  }
  m.SetSize((count + 1) * 2);
  uint8_t* out = m.Data;
  for (int32_t b = 0; b + 2 <= text.Size;) {
    uint16_t u = GetLE16(text.Data + b);
    if (u == 0) {
      if (b + kInlineCodeSize > text.Size) break;
      uint8_t kind = text.Data[b + 2];
      if (IsObjectCodeKind(kind)) {
        PutLE16(out, PlainCharOfCode(kind, GetLE32s(text.Data + b + 3)));
        out += 2;
      }
      b += kInlineCodeSize;
    } else {
      // Runs of characters are copied as a block.
      int32_t e = b + 2;
      while (e + 2 <= text.Size && GetLE16(text.Data + e) != 0) e += 2;
      memcpy(out, text.Data + b, static_cast<size_t>(e - b));
      out += e - b;
      b = e;
    }
  }
  PutLE16(out, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TPar::TPar(TDoc* doc) : Doc(doc) { Format = DefaultParFormat; }

TPar::~TPar() {
  PlainTextState& st = PlainState();
  if (st.cached == this) st.cached = nullptr;
  if (Lines) {
    ClearLines(0, 0);
    ReleaseList(Lines);
  }
  if (Anchored) ReleaseList(Anchored);
  if (Label && !(Flags & pfLabelPar)) delete Label;
}

int32_t TPar::GetIndex() {
  if (!Doc) return -1;
  TList* list = Doc->Paragraphs;
  if (IndexHint >= 0 && IndexHint < list->Count && list->Get<TPar>(IndexHint) == this) return IndexHint;
  for (int32_t i = list->Count - 1; i >= 0; --i)
    if (list->Get<TPar>(i) == this) return IndexHint = i;
  return -1;
}

void TPar::TextChanged() {
  Flags &= static_cast<uint16_t>(~pfNormalized);
  ClearPlainTextCache();
}

void TPar::AppendCode(uint8_t kind, int32_t value) {
  AppendInlineCode(Text, kind, value);
  if (IsObjectCodeKind(kind)) ++Length;
  if (IsFieldCodeKind(kind) && Doc) Doc->FieldsChanged();
  TextChanged();
}

void TPar::AppendText(WideStringView s) {
  for (char16_t c : s) {
    if (c == 0 || c == 1) continue;  // these units frame inline codes
    Text.AppendWord(c);
    ++Length;
  }
  TextChanged();
}

TField* TPar::AppendFieldCodes(TField* field, uint8_t kind) {
  if (!field) field = TField::CreateKind(kind);
  if (Doc) {
    Doc->Fields->Add(field);
    Doc->FieldsChanged();
  }
  AppendInlineCode(Text, icFieldStart, static_cast<int32_t>(field->Handle));
  AppendInlineCode(Text, icFieldEnd, static_cast<int32_t>(field->Handle));
  TextChanged();
  return field;
}

void TPar::NormalizeCodes() {
  if (Flags & pfNormalized) return;
  static std::vector<TItem> items;
  ReadItems(Text, items);

  Flags &= kParFlagsKept;
  if (Anchored) {
    ReleaseList(Anchored);
    Anchored = nullptr;
  }

  TCharFormat cur = DefaultCharFormat;
  TCharFormat saved = cur;
  int32_t pending[kCharAttrCount];
  std::fill(std::begin(pending), std::end(pending), -1);
  int32_t pos = 0;
  bool needFallback = false;
  auto atTextPosition = [&] {
    saved = cur;
    std::fill(std::begin(pending), std::end(pending), -1);
  };

  for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i) {
    TItem& it = items[i];
    if (it.Code && IsFormatCodeKind(it.Kind)) {
      int k = it.Kind;
      if (it.Value == cur.Get(k)) {
        it.Deleted = true;
        continue;
      }
      cur.Set(k, it.Value);
      if (pending[k] < 0) {
        pending[k] = i;
      } else {
        items[pending[k]].Deleted = true;
        pending[k] = i;
        if (it.Value == saved.Get(k)) {  // back where it was at the last text position
          it.Deleted = true;
          pending[k] = -1;
        }
      }
    } else if (it.Code && IsObjectCodeKind(it.Kind)) {
      if (it.Kind == icShape) {
        if (TShape* shape = HandleTo<TShape>(static_cast<THandle32>(it.Value))) {
          Flags |= shape->IsHorizontalRule() ? pfHasRule : pfHasShape;
          shape->Par = this;
          shape->Pos = pos;
          EnsureList(Anchored);
          Anchored->Add(shape);
        }
      } else if (it.Kind == icSectionBreak ||
                 (it.Kind == icSpecialChar && (it.Value == scColumnBreak || it.Value == scPageBreak))) {
        Flags |= pfHasBreak;
      }
      atTextPosition();
      ++pos;
    } else if (it.Code) {
      if (!IsFieldCodeKind(it.Kind)) {  // an unknown kind cannot be kept: it would be read as a format
        it.Deleted = true;
        continue;
      }
      TField* f = FieldOf(it);
      if (it.Kind == icFieldStart && f) {
        if (f->Kind == fkField && f->Type == ftSymbol) Flags |= pfSymbolFont | pfSpecialFields;
        if (f->Kind == fkField && f->Type == ftHyperlink) Flags |= pfSpecialFields;
        if (f->Kind == fkNoteMark || f->Kind == fkNoteNumberMark) Flags |= pfSpecialFields;
        if (f->Kind == fkAnchoredObject) {
          Flags |= pfHasAnchored;
          f->AnchorPar = IndexHint;
          f->AnchorPos = pos;
          if (f->Object) {
            f->Object->Par = this;
            f->Object->Pos = pos;
          }
          EnsureList(Anchored);
          Anchored->Add(f->Object ? static_cast<void*>(f->Object) : static_cast<void*>(f));
        }
        if (f->Kind == fkDropCap && pos == 0) Flags |= pfDropCap | pfSpecialFields;
      } else if (it.Kind == icFieldEnd && f && f->Kind == fkField && f->Type == ftHyperlink) {
        Flags |= pfSpecialFields;
      }
    } else {
      atTextPosition();
      if (ChooseFallbackFont(Doc, cur.Font, it.Ch) != 0) needFallback = true;
      ++pos;
    }
  }

  // Drop the deleted codes, then move field codes before the codes they belong in front of.
  std::erase_if(items, [](const TItem& it) { return it.Deleted; });
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].Code || !IsFieldCodeKind(items[i].Kind)) continue;
    Flags |= pfHasFields;
    for (size_t j = i; j > 0 && FieldCodeMovesBefore(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
  }

  // Trailing format codes format nothing.
  int32_t bytes = 0;
  for (const TItem& it : items) bytes += it.Code ? kInlineCodeSize : 2;
  while (bytes >= 18 && !items.empty() && items.back().Code && IsFormatCodeKind(items.back().Kind)) {
    items.pop_back();
    bytes -= kInlineCodeSize;
  }

  // Write the buffer back; the surviving font and raise codes give their flags.
  Text.SetSize(bytes);
  uint8_t* out = Text.Data;
  int32_t serial = Doc ? Doc->Serial : 0;
  pos = 0;
  for (const TItem& it : items) {
    if (it.Code) {
      PutLE16(out, 0);
      out[2] = it.Kind;
      PutLE32(out + 3, static_cast<uint32_t>(it.Value));
      PutLE16(out + 7, 1);
      out += kInlineCodeSize;
      if (it.Kind == caFont) {
        if (TRegFont* font = HandleTo<TRegFont>(static_cast<THandle32>(it.Value))) {
          if (font->Symbol) Flags |= pfSymbolFont;
          if (!font->Untracked && Doc) font->AddUser(serial);
        }
      } else if (it.Kind == caRaise && it.Value != 0) {
        Flags |= pfRaised;
      }
      if (IsObjectCodeKind(it.Kind)) ++pos;
    } else {
      PutLE16(out, it.Ch);
      out += 2;
      ++pos;
    }
  }
  Length = pos;

  LayoutCache.reset();
  if (needFallback) {
    // A capacity word (a multiple of 64 bytes), then the font of every position.
    int32_t need = 4 + 4 * Length;
    int32_t cap = (need + 63) / 64 * 64;
    if (!PositionFonts || PositionFonts->Size < cap) {
      if (!PositionFonts) PositionFonts = std::make_unique<TMemory>();
      PositionFonts->SetSize(cap);
    }
    PutLE32(PositionFonts->Data, static_cast<uint32_t>(PositionFonts->Size));
    int32_t font = DefaultCharFormat.Font;
    int32_t p = 0;
    for (const TItem& it : items) {
      if (it.Code && it.Kind == caFont) font = it.Value;
      if (!TakesPosition(it)) continue;
      int32_t shown = font;
      if (!it.Code) {
        int32_t fb = ChooseFallbackFont(Doc, font, it.Ch);
        if (fb) shown = fb;
      }
      PutLE32(PositionFonts->Data + 4 + 4 * p++, static_cast<uint32_t>(shown));
    }
  } else {
    PositionFonts.reset();
  }
  Flags |= pfNormalized;
}

// ---------------------------------------------------------------------------------------------
// Plain text

const char16_t* TPar::GetPlainText() {
  PlainTextState& st = PlainState();
  if (st.cached == this) {
    ++st.depth;
    return reinterpret_cast<const char16_t*>(st.cache.Data);
  }
  if (st.depth == static_cast<int32_t>(st.buffers.size())) st.buffers.push_back(std::make_unique<TMemory>());
  TMemory* m = st.buffers[st.depth++].get();
  BuildPlainText(Text, *m);
  return reinterpret_cast<const char16_t*>(m->Data);
}

void TPar::ReleasePlainText() {
  PlainTextState& st = PlainState();
  if (st.depth > 0) --st.depth;
}

void TPar::CachePlainText() {
  PlainTextState& st = PlainState();
  BuildPlainText(Text, st.cache);
  st.cached = this;
}

int32_t PlainTextDepth() { return PlainState().depth; }

void ClearPlainTextCache() { PlainState().cached = nullptr; }

void AppendParBreakWithFormat(TMemory& text, const TParFormat& format) {
  text.AppendWord(kParBreakMark);
  text.AppendWord(kParFormatMark);
  text.Append(format.Bytes, kParFormatSize);
}

// ---------------------------------------------------------------------------------------------
// Positions and bytes

int32_t TPar::PosToByte(int32_t pos) const {
  pos = std::max(0, std::min(pos, Length - 1));
  int32_t p = 0;
  int32_t b = 0;
  while (b + 2 <= Text.Size) {
    if (GetLE16(Text.Data + b) == 0) {
      if (b + kInlineCodeSize > Text.Size) break;
      if (IsObjectCodeKind(Text.Data[b + 2])) {
        if (p == pos) return b;
        ++p;
      }
      b += kInlineCodeSize;
    } else {
      if (p == pos) return b;
      ++p;
      b += 2;
    }
  }
  return Text.Size;
}

int32_t TPar::PosEndByte(int32_t pos) const {
  if (pos < 0) return 0;
  int32_t b = PosToByte(pos);
  if (b >= Text.Size) return Text.Size;
  return b + (GetLE16(Text.Data + b) == 0 ? kInlineCodeSize : 2);
}

char16_t TPar::CharAt(int32_t pos) {
  if (pos < 0 || pos >= Length) return 0;
  PlainTextState& st = PlainState();
  if (st.cached == this && pos < st.cache.Size / 2 - 1) return reinterpret_cast<const char16_t*>(st.cache.Data)[pos];
  int32_t b = PosToByte(pos);
  if (b + 2 > Text.Size) return 0;
  uint16_t u = GetLE16(Text.Data + b);
  if (u != 0) return u;
  if (b + kInlineCodeSize > Text.Size) return 0;
  return PlainCharOfCode(Text.Data[b + 2], GetLE32s(Text.Data + b + 3));
}

char16_t TPar::GetLastChar() const {
  int32_t b = Text.Size;
  while (b >= 2) {
    uint16_t u = GetLE16(Text.Data + b - 2);
    if (u == 1 && b >= kInlineCodeSize) {  // the end mark of a code
      int32_t start = b - kInlineCodeSize;
      uint8_t kind = Text.Data[start + 2];
      if (IsObjectCodeKind(kind)) return PlainCharOfCode(kind, GetLE32s(Text.Data + start + 3));
      b = start;
      continue;
    }
    return u;
  }
  return 0;
}

bool TPar::AllPrecededByBreaks(int32_t pos) const {
  int32_t p = 0;
  for (int32_t b = 0; b + 2 <= Text.Size && p < pos;) {
    uint16_t u = GetLE16(Text.Data + b);
    if (u == 0) {
      if (b + kInlineCodeSize > Text.Size) break;
      uint8_t kind = Text.Data[b + 2];
      if (IsObjectCodeKind(kind)) {
        char16_t c = PlainCharOfCode(kind, GetLE32s(Text.Data + b + 3));
        if (c != 0x0006 && c != 0x0008) return false;
        ++p;
      }
      b += kInlineCodeSize;
    } else {
      if (u != 0x0006 && u != 0x0008) return false;
      ++p;
      b += 2;
    }
  }
  return true;
}

int32_t TPar::LineOfOffset(int32_t offset, int32_t lineHint, bool preferPrevious) {
  int32_t n = LineCount();
  if (n == 0) return 0;
  int32_t lo = 0, hi = n - 1, found = n - 1;
  if (offset < GetLine(n - 1)->Start + GetLine(n - 1)->Length) {
    while (lo <= hi) {
      int32_t mid = (lo + hi) / 2;
      TLine* l = GetLine(mid);
      if (offset < l->Start)
        hi = mid - 1;
      else if (offset >= l->Start + l->Length)
        lo = mid + 1;
      else {
        found = mid;
        break;
      }
    }
    if (lo > hi) found = std::clamp(lo, 0, n - 1);
  }
  TLine* l = GetLine(found);
  if (offset == l->Start && found > 0 && found > lineHint) {
    if (preferPrevious) return found - 1;
    TLine* prev = GetLine(found - 1);
    int32_t end = prev->Start + prev->Length;
    char16_t last = CharAt(end - 1);
    if (last == 0x0006 || last == 0x0007 || last == 0x0008 || CharAt(end - 2) == 0x0008) return found;
    return found - 1;
  }
  return found;
}

bool TPar::IsPaginated() const { return (Flags & pfLaidOut) && LineCount() > 0 && GetLine(0)->Page >= 0; }

TStyle* TPar::GetStyle() const {
  if (!Doc || !Doc->Styles) return nullptr;
  return Doc->Styles->StyleAt(Format.Get(TParFormat::Style));
}

TSection* TPar::GetEndObject() const {
  int32_t b = Text.Size;
  while (b >= kInlineCodeSize && GetLE16(Text.Data + b - 2) == 1) {
    int32_t start = b - kInlineCodeSize;
    uint8_t kind = Text.Data[start + 2];
    if (kind == icSectionBreak) return HandleTo<TSection>(GetLE32(Text.Data + start + 3));
    if (!IsFieldCodeKind(kind)) return nullptr;
    b = start;
  }
  return nullptr;
}

WideString TPar::GetListLabelText() {
  TAutoList* list = ListOfFormat(Format);
  if (!list) return WideString();
  const TListLevel& lv = list->Level(ListLevelOfFormat(*list, Format));
  if (lv.NumberText.empty() && !lv.Picture) return WideString();
  if (Doc && Doc->Flag(dsRenumberLists)) Doc->RenumberLists();
  if (!Label) return WideString();
  TPlainText plain(*Label);
  WideString s(plain.Text);
  bool follows = lv.Follow != 2;
  if (follows && !s.empty()) s.pop_back();
  if (Length > 1 && follows) s.push_back(u' ');
  return s;
}

TList* TPar::ListFlaggedPositions() {
  NormalizeCodes();
  if (!(Flags & pfSymbolFont)) return nullptr;
  TList* result = AcquireList();
  bool symbolFont = false;
  if (TRegFont* f = HandleTo<TRegFont>(static_cast<THandle32>(DefaultCharFormat.Font))) symbolFont = f->Symbol;
  std::vector<int32_t> symbolFieldDepths;  // SYMBOL fields restore the outer state at their end
  int32_t symbolDepth = 0;
  int32_t pos = 0;
  for (int32_t b = 0; b + 2 <= Text.Size;) {
    if (GetLE16(Text.Data + b) == 0) {
      if (b + kInlineCodeSize > Text.Size) break;
      uint8_t kind = Text.Data[b + 2];
      int32_t value = GetLE32s(Text.Data + b + 3);
      if (kind == caFont) {
        TRegFont* f = HandleTo<TRegFont>(static_cast<THandle32>(value));
        symbolFont = f && f->Symbol;
      } else if (IsFieldCodeKind(kind)) {
        TField* f = HandleTo<TField>(static_cast<THandle32>(value));
        if (f && f->Kind == fkField && f->Type == ftSymbol) {
          if (kind == icFieldStart) {
            symbolFieldDepths.push_back(symbolDepth);
            ++symbolDepth;
          } else if (!symbolFieldDepths.empty()) {
            symbolDepth = symbolFieldDepths.back();
            symbolFieldDepths.pop_back();
          }
        }
      } else if (IsObjectCodeKind(kind)) {
        ++pos;
      }
      b += kInlineCodeSize;
    } else {
      if (symbolFont || symbolDepth > 0) result->Add(static_cast<TListItem>(pos));
      ++pos;
      b += 2;
    }
  }
  return result;
}

int32_t TPar::FirstLineIndent(int32_t lineStart) {
  auto value = [&](int index) {
    int32_t v = Format.Get(index);
    return v == kUndefined32 ? 0 : v;
  };
  int32_t left = value(TParFormat::LeftIndent);
  int32_t first = value(TParFormat::FirstIndent);
  int32_t twips = left;
  if (lineStart == 0 || AllPrecededByBreaks(lineStart)) twips += first;
  if (Doc && Doc->ViewNegativeIndents && !(Flags & pfLabelPar)) {
    int32_t m = std::min(left, left + first);
    if (m < 0) twips -= m;
  }
  return MulDiv(twips, Doc ? Doc->PixelsPerInchX : 96, 1440);
}

int32_t TPar::BorderExtent() {
  int32_t number = Format.Get(TParFormat::Borders);
  if (number <= 0 || (Flags & pfLabelPar)) return 0;
  TBorders b = GetBorders(number);
  int32_t index = GetIndex();
  bool lastOfRun = true;
  if (Doc && index >= 0 && index + 1 < Doc->ParCount())
    lastOfRun = Doc->Par(index + 1)->Format.Get(TParFormat::Borders) != number;
  const TBorderSide& side = b.Sides[lastOfRun ? bsBottom : bsBetween];
  if (side.Style == 255) return 0;
  return side.Width + side.Spacing;
}

void TPar::SaveState(TParState& state) {
  state.Lines = Lines;
  Lines = nullptr;
  state.Text.reset(CreateMemoryCopy(Text));
  state.Length = Length;
  state.Flags = Flags;
  state.StateBytes[0] = StateBytes[0];
  state.StateBytes[1] = StateBytes[1];
  Flags &= static_cast<uint16_t>(~pfLaidOut);
}

void TPar::RestoreState(TParState& state) {
  if (Lines) {
    ClearLines(0, 0);
    ReleaseList(Lines);
  }
  Lines = state.Lines;
  state.Lines = nullptr;
  if (state.Text) Text.Assign(*state.Text);
  state.Text.reset();
  Length = state.Length;
  Flags = state.Flags;
  StateBytes[0] = state.StateBytes[0];
  StateBytes[1] = state.StateBytes[1];
  ClearPlainTextCache();
}

// ---------------------------------------------------------------------------------------------
// Notes and containers

namespace {

// Drops the lines of the paragraphs from a field's start code to its end code.
void DropFieldLines(TDoc& doc, const TField* field) {
  bool inside = false;
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    TPar* p = doc.Par(i);
    bool here = inside;
    for (int32_t b = 0; b + kInlineCodeSize <= p->Text.Size;) {
      if (GetLE16(p->Text.Data + b) != 0) {
        b += 2;
        continue;
      }
      if (IsFieldCodeKind(p->Text.Data[b + 2]) && GetLE32(p->Text.Data + b + 3) == field->Handle) {
        if (p->Text.Data[b + 2] == icFieldStart)
          inside = here = true;
        else
          inside = false;
      }
      b += kInlineCodeSize;
    }
    if (here) p->ClearLines(0, 0);
    if (here && !inside) return;
  }
}

}  // namespace

bool TPar::NumberNoteMarks(int32_t lineIndex, int32_t nextFootnote, int32_t nextEndnote) {
  int32_t start = (lineIndex > 0 && lineIndex < LineCount()) ? GetLine(lineIndex)->Start : 0;
  int32_t counters[2] = {nextFootnote, nextEndnote};
  const TSection* section = nullptr;  // looked up at the first numbered mark
  bool changed = false;
  int32_t pos = 0;
  for (int32_t b = 0; b + 2 <= Text.Size;) {
    if (GetLE16(Text.Data + b) != 0) {
      ++pos;
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > Text.Size) break;
    uint8_t kind = Text.Data[b + 2];
    if (IsObjectCodeKind(kind)) ++pos;
    if (kind == icFieldStart && pos >= start) {
      TField* f = HandleTo<TField>(GetLE32(Text.Data + b + 3));
      if (f && f->Kind == fkNoteMark) {
        int32_t& counter = counters[f->LinkedField && f->LinkedField->NoteFlag == 1 ? 1 : 0];
        if (f->CustomMark) {
          f->NoteNumber = counter - 1;
        } else {
          if (!section && Doc) section = Doc->GetParSection(GetIndex());
          if (f->SetNoteNumber(section, counter)) {
            changed = true;
            if (Doc && f->LinkedField) DropFieldLines(*Doc, f->LinkedField);
          }
          ++counter;
        }
      }
    }
    b += kInlineCodeSize;
  }
  return changed;
}

bool TPar::SyncContainerFieldNames() {
  if (!Doc) return false;
  int32_t index = GetIndex();
  if (index < 0) return false;
  // The container open at the start of this paragraph.
  std::vector<TField*> open;
  for (int32_t i = 0; i < index; ++i) {
    const TMemory& t = Doc->Par(i)->Text;
    for (int32_t b = 0; b + kInlineCodeSize <= t.Size;) {
      if (GetLE16(t.Data + b) != 0) {
        b += 2;
        continue;
      }
      uint8_t kind = t.Data[b + 2];
      TField* f = IsFieldCodeKind(kind) ? HandleTo<TField>(GetLE32(t.Data + b + 3)) : nullptr;
      if (f && f->Kind == fkNoteBody) {
        if (kind == icFieldStart)
          open.push_back(f);
        else
          std::erase(open, f);
      }
      b += kInlineCodeSize;
    }
  }
  if (open.empty() || !(open.back()->Flags & 1)) return false;
  const WideString& name = open.back()->Code;
  bool changed = false;
  for (int32_t b = 0; b + kInlineCodeSize <= Text.Size;) {
    if (GetLE16(Text.Data + b) != 0) {
      b += 2;
      continue;
    }
    if (Text.Data[b + 2] == icFieldStart) {
      TField* f = HandleTo<TField>(GetLE32(Text.Data + b + 3));
      if (f && f->Kind == fkNoteNumberMark && f->Code != name) {
        f->Code = name;
        changed = true;
      }
    }
    b += kInlineCodeSize;
  }
  return changed;
}
