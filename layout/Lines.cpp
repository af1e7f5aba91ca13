#include "layout/Lines.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "document/Document.h"
#include "document/LayoutServices.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "layout/Boxes.h"
#include "layout/LayoutUnits.h"
#include "layout/LineFill.h"
#include "layout/StandIns.h"
#include "layout/TableLayout.h"
#include "platform/rtl/Bytes.h"

// ----- The pool -----------------------------------------------------------------------------------

namespace {

constexpr int32_t kInitialPoolSlots = 32768;
constexpr int32_t kTrimmedPoolSlots = 32;

struct LinePoolState {
  std::unique_ptr<TLine*[]> slots;
  int32_t size = 0;
  int32_t free = 0;
  LinePoolState() : slots(new TLine*[kInitialPoolSlots]), size(kInitialPoolSlots) {}
};

LinePoolState& Pool() {
  static LinePoolState* pool = new LinePoolState();  // lives to the end of the process
  return *pool;
}

void PushFree(TLine* line) {
  LinePoolState& p = Pool();
  if (p.free == p.size) {
    int32_t grown = std::max(kTrimmedPoolSlots, p.size * 2);
    std::unique_ptr<TLine*[]> slots(new TLine*[grown]);
    std::copy(p.slots.get(), p.slots.get() + p.free, slots.get());
    p.slots = std::move(slots);
    p.size = grown;
  }
  p.slots[p.free++] = line;
}

void LeaveBox(TLine& line) {
  TBox* box = line.Box;
  if (!box) return;
  if (box->Lines && line.BoxIndex < box->Lines->Count && box->Lines->Get<TLine>(line.BoxIndex) == &line)
    (*box->Lines)[line.BoxIndex] = 0;
  line.Box = nullptr;
}

}  // namespace

int32_t LinePoolCount() { return Pool().free; }
int32_t LinePoolSlots() { return Pool().size; }

void TrimLayoutPools() {
  LinePoolState& p = Pool();
  for (int32_t i = 0; i < p.free; ++i) p.slots[i]->Destroy(true);
  p.free = 0;
  p.slots.reset(new TLine*[kTrimmedPoolSlots]);
  p.size = kTrimmedPoolSlots;
  TrimBoxPools();
}

TLine::~TLine() = default;

void TLine::EnsurePositionCapacity(int32_t count) {
  // Room for entries 0..count and the capacity word: small lines take what they need, longer
  // ones grow in steps of 8 values.
  int32_t values = count + 2;
  if (Positions && Positions[0] / 4 >= values) return;
  if (values > 80) values = (values + 7) / 8 * 8;
  auto* grown = static_cast<int32_t*>(realloc(Positions.get(), static_cast<size_t>(values) * 4));
  if (!grown) throw std::bad_alloc();
  (void)Positions.release();
  Positions.reset(grown);
  Positions[0] = values * 4;
}

void TLine::AddDrawRecord(int32_t a, int32_t b, int32_t c) {
  if (!CharBackgrounds) CharBackgrounds = std::make_unique<TMemory>();
  CharBackgrounds->AppendInt(a);
  CharBackgrounds->AppendInt(b);
  CharBackgrounds->AppendInt(c);
}

void TLine::Release() {
  LeaveBox(*this);
  Positions.reset();
  PushFree(this);
}

void TLine::Destroy(bool free) {
  Positions.reset();
  LeaveBox(*this);
  if (free) delete this;
}

namespace {

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// Never 0, which stands for a line whose text is not known.
uint64_t BytesHash(const uint8_t* data, int32_t size) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(size);
  int32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    h = Mix(h ^ word) + 0x632BE59BD9B4E019ull;
  }
  uint64_t tail = 0;
  for (int32_t k = 0; i < size; ++i, ++k) tail |= uint64_t{data[i]} << (8 * k);
  return Mix(h ^ tail) | 1;
}

// The line's bytes and the fonts its positions are shown in (when some are shown in another
// font than their format's); 0 when the range lies outside the paragraph.
uint64_t LineTextHash(const TPar& par, int32_t byteStart, int32_t byteLength, int32_t posStart, int32_t posCount) {
  if (byteStart < 0 || byteLength < 0 || byteStart + byteLength > par.Text.Size) return 0;
  const uint64_t bytes = BytesHash(par.Text.Data + byteStart, byteLength);
  if (!par.PositionFonts()) return bytes;
  const TMemory& fonts = *par.PositionFonts();
  if (posStart < 0 || posCount < 0 || 4 + 4 * int64_t{posStart + posCount} > fonts.Size) return 0;
  return Mix(bytes ^ BytesHash(fonts.Data + 4 + 4 * posStart, 4 * posCount)) | 1;
}
uint64_t LineTextHash(const TPar& par, const TLine& line, int32_t byteShift, int32_t posShift) {
  return LineTextHash(par, line.ByteStart + byteShift, line.ByteLength, line.PosStart + posShift, line.PosCount);
}

// The font the next fill starts measuring with, and its heights and kerning.
uint64_t MeasuringFontKey() {
  uint64_t h = Mix(reinterpret_cast<uintptr_t>(MeasuringFont()) + 0x9E3779B97F4A7C15ull);
  h = Mix(h ^ reinterpret_cast<uintptr_t>(ActiveKerningPairs()));
  h = Mix(h ^ static_cast<uint32_t>(SelectedFontAscent()));
  h = Mix(h ^ (uint64_t{static_cast<uint32_t>(SelectedFontDescent())} << 32));
  return h;
}

}  // namespace

TLine* NewLine(TPar& par) {
  LinePoolState& p = Pool();
  TLine* line;
  if (p.free > 0) {
    line = p.slots[--p.free];
    line->LineNumber = 0;
    line->FootnoteRef = nullptr;
    line->EndnoteRef = nullptr;
  } else {
    line = new TLine();
  }
  if (par.LineCount() > 0) {
    TLine* last = par.GetLine(par.LineCount() - 1);
    line->ByteStart = last->ByteStart + last->ByteLength;
    line->PosStart = last->PosStart + last->PosCount;
  } else {
    line->ByteStart = 0;
    line->PosStart = 0;
  }
  line->StartFormat = InternCharFormat(LayoutFormatState());
  line->StartFontKey = MeasuringFontKey();
  line->TextHash = 0;
  line->Flags = lfFieldShading;
  line->Par = &par;
  return line;
}

TPaginatedLineInfo TPaginatedLineInfo::CreateFromLine(const TLine& line) {
  TPaginatedLineInfo info;
  info.Box = line.Box;
  info.BoxIndex = line.BoxIndex;
  info.Top = line.Top;
  info.Flags = line.Flags;
  info.Height = line.Height;
  info.LineNumber = line.LineNumber;
  return info;
}

void TPaginatedLineInfo::RestoreLine(TLine& line) const {
  line.Box = Box;
  line.BoxIndex = BoxIndex;
  line.Top = Top;
  line.LineNumber = LineNumber;
  line.Flags |= Flags & (lfSegment | lfRowStart | lfFirstRow | lfLastRow | lfFixedTop);
}

// ----- Paragraph lines ------------------------------------------------------------------------

void TPar::ClearLines(uint8_t relayout, int32_t width) {
  if (Lines) {
    for (int32_t i = Lines->Count - 1; i >= 0; --i)
      if (TLine* line = GetLine(i)) line->Release();
    Lines->Clear();
  }
  Flags &= static_cast<uint16_t>(~pfLaidOut);
  if (relayout && Doc && Doc->Layout) Doc->Layout->BreakLines(*Doc, *this, width);
}

namespace {

// Releases lines from the last down to first and shortens the list.
void DropLinesFrom(TPar& par, int32_t first) {
  for (int32_t i = par.Lines->Count - 1; i >= first; --i)
    if (TLine* line = par.GetLine(i)) line->Release();
  par.Lines->SetCount(std::max(0, std::min(first, par.Lines->Count)));
}

void AddLine(TPar& par, TLine* line) { par.Lines->Add(reinterpret_cast<TListItem>(line)); }

}  // namespace

namespace {

// Fills a line just added to its paragraph (without a wrap context).
void FillAddedLine(TLine& line, TTextCursor& cursor, const char16_t* plain) {
  const int32_t before = cursor.Remaining;
  FillLine(line, cursor, plain, nullptr);
  if (cursor.Remaining == before) {
    // A line that took nothing would be made again and again: it takes the rest.
    line.ByteLength += cursor.Remaining;
    cursor.Advance(cursor.Remaining);
  }
}

int32_t ParRow(TPar& par, bool newRow) {
  if (par.LineCount() == 0) return 0;
  return par.GetLine(par.LineCount() - 1)->Row + (newRow ? 1 : 0);
}

// Moves x right past every exclusion that a rectangle at (x, top) of the width and height meets,
// looking at all of them again after each move.
int32_t MovePastExclusions(const TMemory* exclusions, int32_t x, int32_t top, int32_t width, int32_t height) {
  for (int32_t guard = 0; guard <= RectCount(exclusions); ++guard) {
    int32_t met = FirstExclusionMet(exclusions, {x, top, x + width, top + height});
    if (met < 0) break;
    x = std::max(x + 1, RectAt(*exclusions, met).Right);
  }
  return x;
}

// Rows of segments between exclusion rectangles, rows moved down where no gap is wide enough.
void FlowAroundExclusions(TPar& par, TWrapContext& wrap, TTextCursor& cursor, const char16_t* plain, int32_t width) {
  TMemory segments;
  wrap.Segments = &segments;
  wrap.Right = width;
  wrap.SegWidth = 1;
  const int32_t firstMade = par.LineCount();
  bool leftChosen = false, jumped = false;
  int32_t chosenLeft = 0;
  while (cursor.Remaining > 0) {
    bool below = false;
    for (int32_t i = 0; i < RectCount(wrap.Exclusions) && !below; ++i) below = RectAt(*wrap.Exclusions, i).Bottom > wrap.Top;
    if (!below) {
      TLine* line = NewLine(par);
      line->Width = width;
      line->Index = par.LineCount();
      line->Row = ParRow(par, true);
      if (jumped) {
        line->Flags |= lfFixedTop;
        line->Top = wrap.Top;
        jumped = false;
      }
      AddLine(par, line);
      FillAddedLine(*line, cursor, plain);
      continue;
    }
    // A row: segments from the left, each up to the next exclusion.
    const int32_t rowStart = par.LineCount();
    segments.SetSize(0);
    wrap.RowHeight = 0;
    int32_t baseLeft = 0;
    {
      const TLine* last = par.LineCount() > 0 ? par.GetLine(par.LineCount() - 1) : nullptr;
      const int32_t at = last ? last->PosStart + last->PosCount : 0;
      baseLeft = DocUnscaleX(Layout96::PixelsToTwips(ParLineIndent(par, at)), par.Doc);
    }
    if (leftChosen) {
      wrap.Left = chosenLeft;
      leftChosen = false;
    } else {
      wrap.Left = MovePastExclusions(wrap.Exclusions, baseLeft, wrap.Top, 1, 1);
    }
    for (int32_t guard = 0; cursor.Remaining > 0 && wrap.Left < wrap.Right && guard < 10000; ++guard) {
      const bool rowStartSegment = par.LineCount() == rowStart;
      TLine* line = NewLine(par);
      line->Width = width;
      line->Index = par.LineCount();
      line->Top = wrap.Top;
      line->Flags |= lfSegment | lfFixedTop | (rowStartSegment ? uint32_t{lfRowStart} : 0u);
      line->Row = ParRow(par, rowStartSegment);
      AddLine(par, line);
      AppendRect(segments, {wrap.Left, wrap.Top, wrap.Left, wrap.Top});
      const int32_t left = wrap.Left;
      FillLine(*line, cursor, plain, &wrap);
      if (line->ByteLength == 0) {
        line->Release();
        par.Lines->SetCount(par.LineCount() - 1);
        segments.SetSize(segments.Size - 16);
        if (wrap.Left <= left) wrap.Left = wrap.Right;  // no progress: the row is full
      }
    }
    if (par.LineCount() == rowStart) {
      // No place at this top: the first top below where a segment as wide as the one asked
      // for fits.
      par.Flags |= pfExclusionLines;
      int32_t top = INT32_MAX;
      for (int32_t i = 0; i < RectCount(wrap.Exclusions); ++i) {
        int32_t b = RectAt(*wrap.Exclusions, i).Bottom;
        if (b > wrap.Top) top = std::min(top, b);
      }
      const int32_t height = std::max(1, wrap.RowHeight);
      int32_t x = baseLeft;
      for (int32_t guard = 0; guard < 100000; ++guard) {
        const int32_t met = FirstExclusionMet(wrap.Exclusions, {x, top, x + wrap.SegWidth, top + height});
        if (met < 0) break;
        x = std::max(x + 1, RectAt(*wrap.Exclusions, met).Right);
        if (x + wrap.SegWidth > wrap.Right) {
          // Nothing fits at this top: down to where the first exclusion met here ends.
          int32_t step = INT32_MAX;
          for (int32_t i = 0; i < RectCount(wrap.Exclusions); ++i) {
            TTwipsRect r = RectAt(*wrap.Exclusions, i);
            if (Meets(r, {baseLeft, top, wrap.Right, top + height}) && r.Bottom > top) step = std::min(step, r.Bottom - top);
          }
          if (step == INT32_MAX) break;
          top += step;
          x = baseLeft;
        }
      }
      wrap.Top = top;
      chosenLeft = x;
      leftChosen = true;
      jumped = true;
      continue;
    }
    // The row's segments: one top and height, each as wide as the space up to the next
    // exclusion, and the heights of the tallest.
    const TTwipsRect first = RectAt(segments, 0);
    wrap.Top = first.Bottom;
    TLine* head = par.GetLine(rowStart);
    for (int32_t i = rowStart; i < par.LineCount(); ++i) {
      TLine* l = par.GetLine(i);
      const TTwipsRect seg = RectAt(segments, i - rowStart);
      int32_t limit = width;
      for (int32_t e = 0; e < RectCount(wrap.Exclusions); ++e) {
        TTwipsRect r = RectAt(*wrap.Exclusions, e);
        if (Meets(r, {seg.Left, first.Top, limit, first.Bottom}) && r.Left >= seg.Left) limit = std::min(limit, r.Left);
      }
      l->Width = limit;
      head->Ascent = std::max(head->Ascent, l->Ascent);
      head->PlainAscent = std::max(head->PlainAscent, l->PlainAscent);
      head->Descent = std::max(head->Descent, l->Descent);
    }
    for (int32_t i = rowStart + 1; i < par.LineCount(); ++i) {
      TLine* l = par.GetLine(i);
      l->Ascent = head->Ascent;
      l->PlainAscent = head->PlainAscent;
      l->Descent = head->Descent;
    }
  }
  wrap.Segments = nullptr;
  const int32_t count = par.LineCount();
  if (count > firstMade && (par.GetLine(firstMade)->Flags & lfSegment)) {
    for (int32_t i = firstMade; i < count && (par.GetLine(i)->Flags & lfSegment); ++i) {
      if (i > firstMade && (par.GetLine(i)->Flags & lfRowStart)) break;
      par.GetLine(i)->Flags |= lfFirstRow;
    }
  }
  if (count > firstMade && (par.GetLine(count - 1)->Flags & lfSegment)) {
    for (int32_t i = count - 1; i >= firstMade && (par.GetLine(i)->Flags & lfSegment); --i) {
      par.GetLine(i)->Flags |= lfLastRow;
      if (par.GetLine(i)->Flags & lfRowStart) break;
    }
  }
}

}  // namespace

namespace {

// Appends a line filled from the cursor (without a wrap context).
TLine* FillNextLine(TPar& par, TTextCursor& cursor, const char16_t* plain, int32_t width) {
  TLine* line = NewLine(par);
  line->Width = width;
  line->Index = line->Row = par.LineCount();
  AddLine(par, line);
  FillAddedLine(*line, cursor, plain);
  return line;
}

}  // namespace

void BreakIntoLines(TPar& par, int32_t firstLine, int32_t width, TWrapContext* wrap) {
  TDoc* doc = par.Doc;
  if (firstLine == 0) par.Flags &= static_cast<uint16_t>(~pfExclusionLines);
  PrepareListNumber(par);
  par.NormalizeCodes();
  TPlainText plain(par);

  TTextCursor cursor{par.Text.Size, 0};
  TLayoutFormatState& state = LayoutFormatState();
  const int32_t count = par.LineCount();
  if (firstLine < 1 || count == 0) {
    firstLine = 0;
    state = DefaultCharFormat;
  } else if (firstLine < count) {
    TLine* from = par.GetLine(firstLine);
    TDoc::LoadLayoutFormat(from->StartFormat, state);
    cursor.Advance(from->ByteStart);
  } else {
    // Beyond the last line: continue after it in the format in force there.
    firstLine = count;
    TLine* last = par.GetLine(count - 1);
    if (doc)
      doc->GetParCharFormat(par, last->PosStart + last->PosCount + 1, state);
    else
      state = DefaultCharFormat;
    cursor.Advance(last->ByteStart + last->ByteLength);
  }

  PrepareLineTabStops(par);
  state.Size = DocScaleX(state.Size, nullptr);
  if (state.Kerning > 0) state.Kerning = DocScaleX(state.Kerning, nullptr);
  SelectFormatFont(doc, state, sfKerning | sfRaised | sfSmallCaps);

  if (!par.Lines)
    par.Lines = AcquireList();
  else
    DropLinesFrom(par, firstLine);

  const int32_t made = par.LineCount();
  // The manual hyphenation pass has the line it asks about filled with its word in view.
  struct TProbeScope {
    bool On;
    TProbeScope(TDoc* doc, TPar& par)
        : On(doc && doc->Flag(dsHyphenationProbe) && doc->HyphenPar >= 0 && doc->HyphenPar == par.GetIndex()) {
      if (!On) return;
      THyphenationRecord& record = HyphenationRecord();
      record.Pass = true;
      record.AskPar = doc->HyphenPar;
      record.AskLine = doc->HyphenLine;
    }
    ~TProbeScope() {
      if (!On) return;
      THyphenationRecord& record = HyphenationRecord();
      record.Pass = false;
      record.AskPar = record.AskLine = -1;
    }
    TProbeScope(const TProbeScope&) = delete;
    TProbeScope& operator=(const TProbeScope&) = delete;
  } probe(doc, par);
  TField* dropCap = (firstLine == 0 && (par.Flags & pfDropCap) && doc) ? DropCapOfPar(par) : nullptr;
  if (dropCap) {
    // Everything up to the end of the drop cap goes on one line of its own; the caller breaks
    // the rest from line 1.
    TTextCursor capCursor = cursor;
    capCursor.Remaining = std::min(cursor.Remaining, DropCapEndByte(par, dropCap));
    TLine* line = NewLine(par);
    line->Width = width;
    line->Index = 0;
    line->Row = 0;
    line->Flags |= lfDropCap;
    AddLine(par, line);
    const uint8_t noWrap = doc->NoWrap;
    doc->NoWrap = 1;
    FillLine(*line, capCursor, plain.Text, nullptr);
    doc->NoWrap = noWrap;
  } else if (wrap) {
    FlowAroundExclusions(par, *wrap, cursor, plain.Text, width);
  } else {
    while (cursor.Remaining > 0) FillNextLine(par, cursor, plain.Text, width);
    if (par.LineCount() == 0) {
      // A paragraph without text (no mark either) still shows one line.
      TLine* line = NewLine(par);
      line->Width = width;
      line->Index = line->Row = par.LineCount();
      AddLine(par, line);
      FillLine(*line, cursor, plain.Text, nullptr);
    }
  }
  for (int32_t i = par.LineCount() - 1; i >= made; --i) {
    TLine& line = *par.GetLine(i);
    line.TextHash = LineTextHash(par, line, 0, 0);
    line.AlignAndMeasure(plain.Text);
    if (wrap && (line.Flags & lfFixedTop) && !(par.Flags & pfExclusionLines) &&
        FirstExclusionMet(wrap->Exclusions, {INT32_MIN / 2, line.Top, INT32_MAX / 2, line.Top + line.Height}) >= 0)
      par.Flags |= pfExclusionLines;
  }
}


namespace {

// The paragraph holds only text, format codes, no-break spaces and hyphens and its mark:
// nothing (tabs, breaks, fields, notes, objects) whose layout depends on more than the bytes of
// its own line.
bool OnlyTextAndFormats(const TPar& par) {
  const TMemory& t = par.Text;
  for (int32_t b = 0; b + 2 <= t.Size;) {
    const uint16_t c = GetLE16(t.Data + b);
    if (c == 0) {
      if (b + kInlineCodeSize > t.Size) return false;
      const uint8_t kind = t.Data[b + 2];
      const int32_t value = GetLE32s(t.Data + b + 3);
      if (!IsFormatCodeKind(kind) &&
          !(kind == icSpecialChar && (value == scNoBreakSpace || value == scNoBreakHyphen ||
                                      (value == scContainerBreak && b + kInlineCodeSize == t.Size))))
        return false;
      b += kInlineCodeSize;
      continue;
    }
    if (c < 0x20) return false;  // tabs and the codes of breaks and marks
    b += 2;
  }
  return true;
}

}  // namespace

TRebreakCounts& RebreakCounts() {
  static TRebreakCounts counts;
  return counts;
}

TLayoutCounts& LayoutCounts() {
  static TLayoutCounts counts;
  return counts;
}

bool RebreakEditedLines(TPar& par, int32_t width, int32_t* firstNew, int32_t* endNew) {
  TDoc* doc = par.Doc;
  const int32_t n = par.LineCount();
  if (!doc || n == 0 || !par.Lines || doc->NoWrap) return false;
  if (par.Flags & (pfDropCap | pfExclusionLines | pfLabelPar)) return false;
  if (par.HasAnchoredObjects()) return false;
  const THyphenationRecord& hr = HyphenationRecord();
  if (hr.Automatic || hr.Pass || doc->Flag(dsHyphenationProbe)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const TLine* line = par.GetLine(i);
    if (!line || line->TextHash == 0 || line->Width != width || line->FootnoteRef || line->EndnoteRef ||
        (line->Flags & (lfSegment | lfFixedTop | lfDropCap | lfRowContinues | lfSameRow | lfSectionBreak |
                        lfFitObject | lfRule | lfHyphen)))
      return false;
  }
  PrepareListNumber(par);
  par.NormalizeCodes();
  if (par.Text.Size == 0 || !OnlyTextAndFormats(par)) return false;

  // The first line whose text changed, and the last one that did not stay the same at its place
  // moved by the edit.
  const TLine* last = par.GetLine(n - 1);
  const int32_t delta = par.Text.Size - (last->ByteStart + last->ByteLength);
  const int32_t posDelta = par.Length - (last->PosStart + last->PosCount);
  int32_t first = 0;
  while (first < n && LineTextHash(par, *par.GetLine(first), 0, 0) == par.GetLine(first)->TextHash) ++first;
  if (first == n) {
    if (delta == 0) return false;  // the text is as it was: something else changed
    first = n - 1;
  }
  int32_t changed = n - 1;
  while (changed >= 0 && LineTextHash(par, *par.GetLine(changed), delta, posDelta) == par.GetLine(changed)->TextHash)
    --changed;
  // An edit may pull text up onto the line before; the lines before that see nothing of it.
  int32_t start = std::max(0, first - 1);
  while (start > 0 && par.GetLine(start)->PosCount == 0) --start;

  TLayoutFormatState& state = LayoutFormatState();
  TTextCursor cursor{par.Text.Size, 0};
  if (start == 0) {
    state = DefaultCharFormat;
  } else {
    TDoc::LoadLayoutFormat(par.GetLine(start)->StartFormat, state);
    cursor.Advance(par.GetLine(start)->ByteStart);
  }
  PrepareLineTabStops(par);
  state.Size = DocScaleX(state.Size, nullptr);
  if (state.Kerning > 0) state.Kerning = DocScaleX(state.Kerning, nullptr);
  SelectFormatFont(doc, state, sfKerning | sfRaised | sfSmallCaps);
  // A complete break reaches this line with the font the line before left selected.
  if (MeasuringFontKey() != par.GetLine(start)->StartFontKey) return false;

  std::vector<TLine*> old;
  old.reserve(static_cast<size_t>(n - start));
  for (int32_t i = start; i < n; ++i) old.push_back(par.GetLine(i));
  par.Lines->SetCount(start);
  auto oldAt = [&](int32_t i) { return old[static_cast<size_t>(i - start)]; };
  // Lines out of the list go back to the pool if filling fails.
  struct TOldLines {
    std::vector<TLine*>& Lines;
    bool Owned = true;
    ~TOldLines() {
      if (Owned)
        for (TLine* line : Lines) line->Release();
    }
  } guard{old};

  TPlainText plain(par);
  int32_t keepFrom = n;  // the first old line kept
  int32_t candidate = start + 1;
  while (cursor.Remaining > 0) {
    TLine* line = FillNextLine(par, cursor, plain.Text, width);
    line->TextHash = LineTextHash(par, *line, 0, 0);
    if (cursor.Remaining == 0) break;
    const int32_t end = line->ByteStart + line->ByteLength;
    while (candidate < n && oldAt(candidate)->ByteStart + delta < end) ++candidate;
    if (candidate >= n || candidate <= changed) continue;
    const TLine* meet = oldAt(candidate);
    if (meet->ByteStart + delta != end || meet->PosStart + posDelta != line->PosStart + line->PosCount ||
        (line->Flags & lfHyphen) || InternCharFormat(state) != meet->StartFormat ||
        MeasuringFontKey() != meet->StartFontKey)
      continue;
    keepFrom = candidate;
    break;
  }
  guard.Owned = false;
  const int32_t made = par.LineCount();
  RebreakCounts().Filled += made - start;
  RebreakCounts().Kept += n - keepFrom;
  for (int32_t i = start; i < keepFrom; ++i) oldAt(i)->Release();
  for (int32_t i = keepFrom; i < n; ++i) {
    TLine* line = oldAt(i);
    line->ByteStart += delta;
    line->PosStart += posDelta;
    line->Index = line->Row = par.LineCount();
    // Screen widths and drawing marks are of the old positions.
    line->Flags &= ~(lfDrawn | lfPixelWidths);
    AddLine(par, line);
  }
  for (int32_t i = made - 1; i >= start; --i) par.GetLine(i)->AlignAndMeasure(plain.Text);
  for (int32_t i = 0; i < start; ++i) par.GetLine(i)->Flags &= ~(lfDrawn | lfPixelWidths);
  if (firstNew) *firstNew = start;
  if (endNew) *endNew = made;
  return true;
}
