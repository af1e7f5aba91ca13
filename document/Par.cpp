#include "document/Par.h"
#include "document/Shapes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/WorkCount.h"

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
  // Note starts go before the starts of other records; among themselves they keep their order, so
  // that normalizing twice changes nothing.
  if (fStart && IsKind234(fk) && pStart && !IsKind234(pk)) return true;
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
  if (Label && !(Flags & pfLabelPar)) delete Label;
}

int32_t TPar::GetIndex() { return Doc ? Doc->Paragraphs->IndexOf(this) : -1; }

TParExtra::~TParExtra() {
  if (Anchored) ReleaseList(Anchored);
}

TParExtra& TPar::MakeExtra() const {
  if (!Extra) Extra = std::make_unique<TParExtra>();
  return *Extra;
}

namespace {

// Drops what a look-up left (the text it described changed).
void ForgetLookup(TParExtra* extra) {
  if (!extra) return;
  extra->Anchor = TParAnchor{};
  extra->Checkpoints.clear();
}

}  // namespace

void TPar::TextChanged() {
  ForgetCounts();
  SpellingChanged();
  if (Doc) ++Doc->ContentStamp;
  Flags &= static_cast<uint16_t>(~pfNormalized);
  Canonical = false;
  ForgetLookup(Extra.get());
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

namespace {

// The first pass of normalisation over a run of items that begins at a text position (or the
// paragraph's start) with the format cur in force and pos positions before it: marks the codes
// that change nothing, gathers the paragraph flags that the items give and places the anchored
// objects.
struct TNormalizer {
  TPar& Par;
  TCharFormat Cur;
  int32_t Pos;
  uint16_t Flags = 0;
  bool NeedFallback = false;

  void Run(std::vector<TItem>& items) {
    TCharFormat saved = Cur;
    int32_t pending[kCharAttrCount];
    std::fill(std::begin(pending), std::end(pending), -1);
    auto atTextPosition = [&] {
      saved = Cur;
      std::fill(std::begin(pending), std::end(pending), -1);
    };
    for (int32_t i = 0; i < static_cast<int32_t>(items.size()); ++i) {
      TItem& it = items[i];
      if (it.Code && IsFormatCodeKind(it.Kind)) {
        int k = it.Kind;
        if (it.Value == Cur.Get(k)) {
          it.Deleted = true;
          continue;
        }
        Cur.Set(k, it.Value);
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
            shape->Par = &Par;
            shape->Pos = Pos;
            TList*& anchored = Par.MakeExtra().Anchored;
            EnsureList(anchored);
            anchored->Add(shape);
          }
        } else if (it.Kind == icSectionBreak ||
                   (it.Kind == icSpecialChar && (it.Value == scColumnBreak || it.Value == scPageBreak))) {
          Flags |= pfHasBreak;
        }
        atTextPosition();
        ++Pos;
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
            f->AnchorPar = Par.GetIndex();
            f->AnchorPos = Pos;
            if (f->Object) {
              f->Object->Par = &Par;
              f->Object->Pos = Pos;
            }
            TList*& anchored = Par.MakeExtra().Anchored;
            EnsureList(anchored);
            anchored->Add(f->Object ? static_cast<void*>(f->Object) : static_cast<void*>(f));
          }
          if (f->Kind == fkDropCap && Pos == 0) Flags |= pfDropCap | pfSpecialFields;
        } else if (it.Kind == icFieldEnd && f && f->Kind == fkField && f->Type == ftHyperlink) {
          Flags |= pfSpecialFields;
        }
      } else {
        atTextPosition();
        if (ChooseFallbackFont(Par.Doc, Cur.Font, it.Ch) != 0) NeedFallback = true;
        ++Pos;
      }
    }
  }
};

// Drops the deleted items and moves field codes before the codes they belong in front of; true
// when field codes are left.
bool OrderCodes(std::vector<TItem>& items) {
  std::erase_if(items, [](const TItem& it) { return it.Deleted; });
  bool fields = false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].Code || !IsFieldCodeKind(items[i].Kind)) continue;
    fields = true;
    for (size_t j = i; j > 0 && FieldCodeMovesBefore(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
  }
  return fields;
}

// Writes items as buffer bytes; the surviving font and raise codes give their flags.
uint16_t WriteItems(TPar& par, const std::vector<TItem>& items, uint8_t* out) {
  uint16_t flags = 0;
  const int32_t serial = par.Doc ? par.Doc->Serial : 0;
  for (const TItem& it : items) {
    if (it.Code) {
      PutLE16(out, 0);
      out[2] = it.Kind;
      PutLE32(out + 3, static_cast<uint32_t>(it.Value));
      PutLE16(out + 7, 1);
      out += kInlineCodeSize;
      if (it.Kind == caFont) {
        if (TRegFont* font = HandleTo<TRegFont>(static_cast<THandle32>(it.Value))) {
          if (font->IsSymbol()) flags |= pfSymbolFont;
          if (!font->Untracked && par.Doc) font->AddUser(serial);
        }
      } else if (it.Kind == caRaise && it.Value != 0) {
        flags |= pfRaised;
      }
    } else {
      PutLE16(out, it.Ch);
      out += 2;
    }
  }
  return flags;
}

int32_t ItemBytes(const std::vector<TItem>& items) {
  int32_t bytes = 0;
  for (const TItem& it : items) bytes += it.Code ? kInlineCodeSize : 2;
  return bytes;
}

// Makes room for the fonts of length positions (a capacity word, a multiple of 64 bytes, then
// one font a position).
void SizePositionFonts(std::unique_ptr<TMemory>& fonts, int32_t length) {
  int32_t need = 4 + 4 * length;
  int32_t cap = (need + 63) / 64 * 64;
  if (!fonts || fonts->Size < cap) {
    if (!fonts) fonts = std::make_unique<TMemory>();
    fonts->SetSize(cap);
  }
  PutLE32(fonts->Data, static_cast<uint32_t>(fonts->Size));
}

// Writes the shown font of every position of items from position first on, font being the font
// in force before them; returns how many are shown in a fallback font.
int32_t FillPositionFonts(TPar& par, const std::vector<TItem>& items, int32_t font, int32_t first, uint8_t* out) {
  int32_t fallbacks = 0;
  int32_t p = first;
  for (const TItem& it : items) {
    if (it.Code && it.Kind == caFont) font = it.Value;
    if (!TakesPosition(it)) continue;
    int32_t shown = font;
    if (!it.Code) {
      if (int32_t fb = ChooseFallbackFont(par.Doc, font, it.Ch)) {
        shown = fb;
        ++fallbacks;
      }
    }
    if (out) PutLE32(out + 4 + 4 * p, static_cast<uint32_t>(shown));
    ++p;
  }
  return fallbacks;
}

std::vector<TItem>& ScratchItems() {
  static std::vector<TItem> items;
  return items;
}

}  // namespace

void TPar::NormalizeCodes() {
  if (Flags & pfNormalized) return;
  std::vector<TItem>& items = ScratchItems();
  ReadItems(Text, items);

  Flags &= kParFlagsKept;
  Canonical = false;
  ForgetLookup(Extra.get());
  if (Extra && Extra->Anchored) {
    ReleaseList(Extra->Anchored);
    Extra->Anchored = nullptr;
  }
  TNormalizer n{*this, DefaultCharFormat, 0};
  n.Run(items);
  Flags |= n.Flags;
  if (OrderCodes(items)) Flags |= pfHasFields;

  // Trailing format codes format nothing.
  int32_t bytes = ItemBytes(items);
  while (bytes >= 18 && !items.empty() && items.back().Code && IsFormatCodeKind(items.back().Kind)) {
    items.pop_back();
    bytes -= kInlineCodeSize;
  }

  // Write the buffer back.
  // A text cut down to a short one (the start codes of an empty line) takes a small block, as
  // one written short from the start does: the items hold all it says.
  if (bytes <= 32 && Text.Capacity > 32) Text.SetSize(0);
  Text.SetSize(bytes);
  Flags |= WriteItems(*this, items, Text.Data);
  Length = CountPositions(Text.Data, Text.Size);

  LayoutCache.reset();
  if (n.NeedFallback) {
    TParExtra& extra = MakeExtra();
    SizePositionFonts(extra.PositionFonts, Length);
    extra.FallbackCount = FillPositionFonts(*this, items, DefaultCharFormat.Font, 0, extra.PositionFonts->Data);
  } else if (Extra) {
    Extra->PositionFonts.reset();
    Extra->FallbackCount = 0;
  }
  Flags |= pfNormalized;
}

bool TPar::NormalizeEdit(int32_t byte, int32_t insertedBytes, int32_t removedBytes, int32_t removedPositions,
                         const TCharFormat* formatAfter) {
  if (!(Flags & pfNormalized) || !Canonical || AnchoredObjects() || byte < 0 || byte + insertedBytes > Text.Size) return false;
  const TMemory& t = Text;
  // The neighbourhood: the codes back to the last position before the edit and on to the next
  // position after it. Codes never hold a position in between, so the format in force at its
  // ends decides everything outside it.
  int32_t ws = byte;
  while (ws >= kInlineCodeSize && GetLE16(t.Data + ws - 2) == 1 && GetLE16(t.Data + ws - kInlineCodeSize) == 0 &&
         !IsObjectCodeKind(t.Data[ws - kInlineCodeSize + 2]))
    ws -= kInlineCodeSize;
  int32_t we = byte + insertedBytes;
  while (we + 2 <= t.Size && GetLE16(t.Data + we) == 0) {
    if (we + kInlineCodeSize > t.Size) return false;
    if (IsObjectCodeKind(t.Data[we + 2])) break;
    we += kInlineCodeSize;
  }
  const bool atEnd = we + 2 > t.Size;
  if ((atEnd && we != t.Size) || (!atEnd && !formatAfter)) return false;
  // Trailing format codes stay only in a very short buffer: whether they go is the whole
  // buffer's matter.
  if (!atEnd && t.Size >= kInlineCodeSize && GetLE16(t.Data + t.Size - 2) == 1 &&
      IsFormatCodeKind(t.Data[t.Size - kInlineCodeSize + 2]))
    return false;

  std::vector<TItem>& items = ScratchItems();
  items.clear();
  for (int32_t b = ws; b < we;) {
    if (GetLE16(t.Data + b) != 0) {
      items.push_back({false, 0, 0, static_cast<char16_t>(GetLE16(t.Data + b)), false});
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > we) return false;
    TItem it{true, t.Data[b + 2], GetLE32s(t.Data + b + 3), 0, false};
    // Objects anchored in the paragraph keep positions that the whole pass sets.
    if (it.Kind == icShape || (it.Kind == icFieldStart && FieldOf(it) && FieldOf(it)->Kind == fkAnchoredObject))
      return false;
    items.push_back(it);
    b += kInlineCodeSize;
  }

  // The format and positions before the neighbourhood, and the font of the removed characters.
  int32_t first = 0;
  const TCharFormat start = FormatBefore(ws, &first);
  int32_t removedFont = start.Font;
  for (int32_t b = ws; b < byte; b += kInlineCodeSize)
    if (t.Data[b + 2] == caFont) removedFont = GetLE32s(t.Data + b + 3);

  TNormalizer n{*this, start, first};
  n.Run(items);
  // A code the pass drops may have given a flag that no other code gives.
  auto givesFlag = [](const TItem& it) {
    if (!it.Code) return false;
    if (it.Kind == caRaise) return it.Value != 0;
    TRegFont* f = it.Kind == caFont ? HandleTo<TRegFont>(static_cast<THandle32>(it.Value)) : nullptr;
    return f && f->IsSymbol();
  };
  for (const TItem& it : items)
    if (it.Deleted && givesFlag(it)) return false;
  if (!atEnd && memcmp(&n.Cur, formatAfter, sizeof(TCharFormat)) != 0) return false;
  const bool fields = OrderCodes(items);
  int32_t bytes = ItemBytes(items);
  if (atEnd)
    while (ws + bytes >= 18 && !items.empty() && items.back().Code && IsFormatCodeKind(items.back().Kind)) {
      if (givesFlag(items.back())) return false;
      items.pop_back();
      bytes -= kInlineCodeSize;
    }
  // Format codes of one place in attribute order (stable, as the canonical pass sorts).
  for (size_t i = 1; i < items.size(); ++i)
    for (size_t j = i; j > 0 && items[j].Code && IsFormatCodeKind(items[j].Kind) && items[j - 1].Code &&
                       IsFormatCodeKind(items[j - 1].Kind) && items[j - 1].Kind > items[j].Kind;
         --j)
      std::swap(items[j], items[j - 1]);

  // Position fonts: the removed positions' entries go, the neighbourhood's are written anew.
  const int32_t oldLength = Length;
  const int32_t added = n.Pos - first;
  const int32_t newLength = oldLength - removedPositions + added;
  int32_t removedFallbacks = 0;
  const TMemory* fonts = PositionFonts();
  if (fonts)
    for (int32_t i = 0; i < removedPositions && 4 + 4 * (first + i + 1) <= fonts->Size; ++i)
      if (GetLE32s(fonts->Data + 4 + 4 * (first + i)) != removedFont) ++removedFallbacks;
  const int32_t addedFallbacks = FillPositionFonts(*this, items, start.Font, 0, nullptr);
  const int32_t fallbacks = (Extra ? Extra->FallbackCount : 0) - removedFallbacks + addedFallbacks;
  if (fallbacks > 0 && !fonts) return false;

  // Commit.
  const int32_t sizeBefore = Text.Size;
  if (bytes == we - ws) {
    Flags |= WriteItems(*this, items, Text.Data + ws);
  } else {
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    Flags |= WriteItems(*this, items, out.data());
    Text.Delete(ws, we - ws);
    Text.Insert(ws, out.data(), bytes);
  }
  Flags |= n.Flags | (fields ? pfHasFields : 0);
  Length = newLength;
  LayoutCache.reset();
  ClearPlainTextCache();
  if (fallbacks <= 0) {
    if (Extra) {
      Extra->PositionFonts.reset();
      Extra->FallbackCount = 0;
    }
  } else {
    std::unique_ptr<TMemory>& own = Extra->PositionFonts;  // fonts != nullptr: Extra exists
    const int32_t tail = oldLength - first - removedPositions;
    std::vector<uint8_t> moved(own->Data + 4 + 4 * (first + removedPositions),
                               own->Data + 4 + 4 * (first + removedPositions) + 4 * std::max(0, tail));
    SizePositionFonts(own, newLength);
    if (!moved.empty()) memcpy(own->Data + 4 + 4 * (first + added), moved.data(), moved.size());
    FillPositionFonts(*this, items, start.Font, first, own->Data);
    Extra->FallbackCount = fallbacks;
  }
  KeepAnchorBefore(ws, sizeBefore);
  return true;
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

namespace {

// A walk over a paragraph's items from its anchor or the checkpoint nearest before the goal
// (whichever is further on; the start when neither is before it), up to the item that is
// position pos or to byte limit. The anchor moves to the last text position but one that the
// walk passed (look-ups often step one position back); checkpoints the walk passes are added.
// Returns the byte of position pos (the size when not reached); at holds the state where the walk
// stopped.
int32_t Walk(const TPar& par, int32_t pos, int32_t limit, int32_t* gap, TParAnchor& at) {
  const TMemory& t = par.Text;
  // A short buffer keeps no state: a walk from its first byte costs as little.
  TParExtra* extra = t.Size >= kParLookupBytes ? &par.MakeExtra() : nullptr;
  const TParAnchor* from = nullptr;
  if (extra) {
    const TParAnchor& a = extra->Anchor;
    if (a.Size == t.Size && a.Byte <= limit && a.Pos <= pos) from = &a;
  }
  // Checkpoint k stands at position (k + 1) * kParCheckpointSpacing; the first one's size
  // speaks for all.
  std::vector<TParAnchor> noMarks;
  std::vector<TParAnchor>& marks = extra ? extra->Checkpoints : noMarks;
  if (!marks.empty() && marks.front().Size != t.Size) marks.clear();
  auto before = marks.begin() + std::clamp<ptrdiff_t>(pos / kParCheckpointSpacing, 0, std::ssize(marks));
  if (before != marks.begin() && before[-1].Byte > limit)
    before = std::partition_point(marks.begin(), before, [&](const TParAnchor& m) { return m.Byte <= limit; });
  if (before != marks.begin() && (!from || before[-1].Byte > from->Byte)) from = &before[-1];
  if (gap) *gap = pos <= 0 ? 0 : t.Size;
  if (from) {
    at = *from;
    if (gap && pos > 0 && from->Pos == pos) *gap = from->Byte;
  } else {
    at = TParAnchor{};
  }
  limit = std::min(limit, t.Size);
  int32_t b = at.Byte, p = at.Pos;
  const int32_t startByte = b;
  int32_t nextMark = static_cast<int32_t>(marks.size() + 1) * kParCheckpointSpacing;
  // The last two text positions passed. Their formats are copied only when codes follow them:
  // last is the current format until a code comes, prev is last's until last moves on.
  int32_t lastByte = b, lastPos = p, prevByte = b, prevPos = p;
  bool lastIsCurrent = true, prevIsLast = true;
  TParAnchor lastFormat, prevFormat;
  auto passPosition = [&] {
    if (lastIsCurrent) {
      prevIsLast = true;
    } else {
      prevFormat.Set = lastFormat.Set;
      prevFormat.Values = lastFormat.Values;
      prevIsLast = false;
    }
    prevByte = lastByte, prevPos = lastPos;
    lastByte = b, lastPos = p, lastIsCurrent = true;
    if (p == nextMark) {
      marks.push_back(TParAnchor{b, p, t.Size, at.Set, at.Values});
      nextMark += kParCheckpointSpacing;
    }
  };
  int32_t result = t.Size;
  while (b + 2 <= limit) {
    if (GetLE16(t.Data + b) == 0) {
      if (b + kInlineCodeSize > t.Size) break;
      uint8_t kind = t.Data[b + 2];
      if (IsObjectCodeKind(kind)) {
        if (p == pos) {
          result = b;
          break;
        }
        ++p;
        b += kInlineCodeSize;
        passPosition();
        if (p == pos && gap) *gap = b;
      } else {
        if (IsFormatCodeKind(kind)) {
          if (lastIsCurrent) {
            lastFormat.Set = at.Set;
            lastFormat.Values = at.Values;
            lastIsCurrent = false;
          }
          at.Set |= 1u << kind;
          at.Values.Set(kind, GetLE32s(t.Data + b + 3));
        }
        b += kInlineCodeSize;
      }
    } else {
      if (p == pos) {
        result = b;
        break;
      }
      ++p;
      b += 2;
      passPosition();
      if (p == pos && gap) *gap = b;
    }
  }
  CountWork(TWork::ParWalkSteps, static_cast<uint64_t>(b - startByte));
  if (extra) {
    TParAnchor& keep = extra->Anchor;
    const TParAnchor& lastState = lastIsCurrent ? at : lastFormat;
    const TParAnchor& prevState = prevIsLast ? lastState : prevFormat;
    keep.Byte = prevByte;
    keep.Pos = prevPos;
    keep.Size = t.Size;
    keep.Set = prevState.Set;
    keep.Values = prevState.Values;
  }
  at.Byte = b;
  at.Pos = p;
  return result;
}

}  // namespace

int32_t TPar::WalkToPos(int32_t pos, int32_t* gap) const {
  TParAnchor at;
  return Walk(*this, pos, INT32_MAX, gap, at);
}

TCharFormat TPar::FormatBefore(int32_t byte, int32_t* positions) const {
  TParAnchor at;
  Walk(*this, INT32_MAX, byte, nullptr, at);
  if (positions) *positions = at.Pos;
  TCharFormat f = DefaultCharFormat;
  for (int k = 0; k < kCharAttrCount; ++k)
    if (at.Set & (1u << k)) f.Set(k, at.Values.Get(k));
  return f;
}

void TPar::KeepAnchorBefore(int32_t byte, int32_t oldSize) {
  // The text changed in place: the statistics count it again.
  ForgetCounts();
  if (Doc) ++Doc->ContentStamp;
  if (!Extra) return;
  TParAnchor& anchor = Extra->Anchor;
  if (anchor.Size == oldSize && anchor.Byte <= byte)
    anchor.Size = Text.Size;
  else
    anchor = TParAnchor{};
  std::vector<TParAnchor>& marks = Extra->Checkpoints;
  if (!marks.empty() && marks.front().Size != oldSize) marks.clear();
  while (!marks.empty() && marks.back().Byte > byte) marks.pop_back();
  if (!marks.empty()) marks.front().Size = Text.Size;
}

int32_t TPar::PosToByte(int32_t pos) const { return WalkToPos(std::max(0, std::min(pos, Length - 1)), nullptr); }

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

int32_t TPar::LastPosByte() const {
  // From the end back over format and field codes: no walk from the first byte.
  int32_t b = Text.Size;
  while (b >= 2) {
    uint16_t u = GetLE16(Text.Data + b - 2);
    if (u == 1 && b >= kInlineCodeSize) {  // the end mark of a code
      int32_t start = b - kInlineCodeSize;
      if (IsObjectCodeKind(Text.Data[start + 2])) return start;
      b = start;
      continue;
    }
    return b - 2;
  }
  return Text.Size;
}

char16_t TPar::GetLastChar() const {
  const int32_t b = LastPosByte();
  if (b + 2 > Text.Size) return 0;
  const uint16_t u = GetLE16(Text.Data + b);
  return u != 0 ? u : PlainCharOfCode(Text.Data[b + 2], GetLE32s(Text.Data + b + 3));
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
  if (offset < GetLine(n - 1)->PosStart + GetLine(n - 1)->PosCount) {
    while (lo <= hi) {
      int32_t mid = (lo + hi) / 2;
      TLine* l = GetLine(mid);
      if (offset < l->PosStart)
        hi = mid - 1;
      else if (offset >= l->PosStart + l->PosCount)
        lo = mid + 1;
      else {
        found = mid;
        break;
      }
    }
    if (lo > hi) found = std::clamp(lo, 0, n - 1);
  }
  TLine* l = GetLine(found);
  if (offset == l->PosStart && found > 0 && found > lineHint) {
    if (preferPrevious) return found - 1;
    TLine* prev = GetLine(found - 1);
    int32_t end = prev->PosStart + prev->PosCount;
    char16_t last = CharAt(end - 1);
    if (last == 0x0006 || last == 0x0007 || last == 0x0008 || CharAt(end - 2) == 0x0008) return found;
    return found - 1;
  }
  return found;
}

bool TPar::IsPaginated() const { return (Flags & pfLaidOut) && LineCount() > 0 && GetLine(0)->Box != nullptr; }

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
  if (TRegFont* f = HandleTo<TRegFont>(static_cast<THandle32>(DefaultCharFormat.Font))) symbolFont = f->IsSymbol();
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
        symbolFont = f && f->IsSymbol();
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
  ForgetCounts();
  // The restored text may have the size of the one it replaces.
  ForgetLookup(Extra.get());
  if (Doc) ++Doc->ContentStamp;
  ClearPlainTextCache();
}

// ---------------------------------------------------------------------------------------------
// Notes and containers

namespace {

// Whether a paragraph holds a code of the kind for the field.
bool ParHoldsFieldCode(const TPar& par, uint8_t kind, THandle32 handle) {
  for (int32_t b = 0; b + kInlineCodeSize <= par.Text.Size;) {
    if (GetLE16(par.Text.Data + b) != 0) {
      b += 2;
      continue;
    }
    if (par.Text.Data[b + 2] == kind && GetLE32(par.Text.Data + b + 3) == handle) return true;
    b += kInlineCodeSize;
  }
  return false;
}

// The byte of the first code from byte b (an item's first byte) on, passing characters four at a
// time; past size - 2 when no code follows.
int32_t NextInlineCode(const uint8_t* data, int32_t b, int32_t size) {
  constexpr uint64_t kLow = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
  for (; b + 8 <= size; b += 8) {
    uint64_t w;
    memcpy(&w, data + b, 8);
    if ((w - kLow) & ~w & kHigh) break;  // a unit 0 among the four: found below, unit by unit
  }
  while (b + 2 <= size && GetLE16(data + b) != 0) b += 2;
  return b;
}

// Drops the lines of the paragraphs from a field's start code to its end code.
void DropFieldLines(TDoc& doc, const TField* field) {
  // The field index tells the paragraph of the start code (checked there, as the index may be
  // waiting for a refresh): the paragraphs before it are not read, which keeps numbering the
  // notes of a long document from costing a pass over the whole document per note.
  int32_t first = 0;
  const int32_t hint = field->Range.Start.Pos.Par;
  if (hint > 0 && hint < doc.ParCount() && ParHoldsFieldCode(*doc.Par(hint), icFieldStart, field->Handle))
    first = hint;
  bool inside = false;
  for (int32_t i = first; i < doc.ParCount(); ++i) {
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
  // Layout asks for every line that shows a mark, so the cost follows the codes, not the text:
  // a paragraph known to hold no fields has nothing to number, the walk starts where the line
  // does, and runs of characters are passed a word at a time.
  if ((Flags & pfNormalized) && !(Flags & pfHasFields)) return false;
  int32_t start = 0, b = 0;
  if (lineIndex > 0 && lineIndex < LineCount()) {
    start = GetLine(lineIndex)->PosStart;
    // The codes just before the line's first character are the line's: from the byte just after
    // the character before it.
    if (start > 0) WalkToPos(start, &b);
  }
  int32_t counters[2] = {nextFootnote, nextEndnote};
  const TSection* section = nullptr;  // looked up at the first numbered mark
  bool changed = false;
  while ((b = NextInlineCode(Text.Data, b, Text.Size)) + kInlineCodeSize <= Text.Size) {
    const uint8_t kind = Text.Data[b + 2];
    if (kind == icFieldStart) {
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
  // The container open at the start of this paragraph, from the field index: of the note bodies
  // that start in an earlier paragraph and end in this one or later, the one that starts last.
  TTextRange here;
  MakeTextRange(index, 0, index, 0, here);
  TField* open = nullptr;
  for (TField* f : Doc->GetFieldsAt(here))
    if (f->Kind == fkNoteBody && f->Range.Start.Pos.Par < index && f->Range.End.Pos.Par >= index &&
        (!open || CompareTextPos(f->Range.Start.Pos, open->Range.Start.Pos) > 0))
      open = f;
  if (!open || !(open->Flags & 1)) return false;
  const WideString& name = open->Code;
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
