/*
 * Holds what the document readers share: the sliding input window, the calls that add text and
 * table ends, style toggles and list lookup, archive paths, inflation and the temporary copy.
 * TDocReadContext carries the state between them. StartInputWindow makes the first refill, and
 * later RefillInputWindow calls move unread bytes to the front and read more behind them. Text
 * goes to CurPar, which EndTableRow replaces with a new paragraph. ResolveStyles works on the
 * styles as a whole, since a toggle can be settled only after its base.
 */
#include "files/ReadContext.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/Encryption.h"
#include "files/Readers.h"
#include "foundation/Zip.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/WorkCount.h"

namespace {
void ReleaseListVar(TList*& list) {
  if (list) ReleaseList(list);
  list = nullptr;
}
}  // namespace

TDocReadContext::TDocReadContext() = default;

TDocReadContext::~TDocReadContext() {
  if (Buffer) ReleaseMemory(Buffer);
  ReleaseListVar(OpenFields);
  ReleaseListVar(TypedFields);
  ReleaseListVar(FieldsToRemove);
  // Story paragraphs the load did not take over (a failed read) belong to nobody else.
  for (auto& l : StoryPars) {
    // The paragraphs are deleted before their list is released, because the list is what still
    // leads to them.
    if (l)
      for (int32_t i = 0; i < l->Count; ++i) delete l->Get<TPar>(i);
    ReleaseListVar(l);
  }
}

// Only the pointer is stored, so the memory has to stay valid for as long as the options are used
// for reading.
void InitMemorySource(TDocOpeningOptions& options, const void* address, int32_t length) {
  options.Kind = 1;
  options.Format = dfRtf;
  options.Length = length;
  options.Address = static_cast<const uint8_t*>(address);
}

// ---------------------------------------------------------------------------------------------
// The input window

void RefillInputWindow(TDocReadContext& ctx) {
  if (!ctx.RefillDue() || !ctx.Buffer) return;
  uint8_t* base = ctx.Buffer->Data;
  // WindowFileOffset is the input position of the buffer's first byte, so it grows by what was
  // consumed. With the offset at 0, Pos at base + 1000 and 20 bytes unread, it becomes 1000, the
  // 20 bytes move to the front and new data goes to base + 20. Pointers a reader kept into the
  // window no longer match their data afterwards.
  ctx.WindowFileOffset += ctx.Pos - base;
  // The rest is what a reader left unread behind the limit: fewer than 64 bytes.
  int32_t rest = ctx.End > ctx.Pos ? static_cast<int32_t>(ctx.End - ctx.Pos) : 0;
  if (rest > 0) memmove(base, ctx.Pos, static_cast<size_t>(rest));
  ctx.Pos = base;
  ++ctx.RefillCount;
  // Stays -1 when there is neither an encrypted body nor a file handle, so a missing source ends
  // as a read error.
  int64_t got = -1;
  bool final = false;
  if (ctx.Cod) {
    // One chunk of the encrypted body (the first refill runs the password step before it).
    got = ReadCodInput(ctx, base + rest, final);
  } else if (TFileStream* f = ctx.Doc->FileHandle.get()) {
    try {
      got = f->Read(base + rest, kInputRefillBytes);
      if (f->LastError() != 0) got = -1;
    } catch (const Exception&) {
      got = -1;
    }
  }
  if (got < 0) {
    ctx.End = base + rest;
    ShowErrorFmtW(Msg(SErrorReadingFile), ctx.OpenedPath);
    throw EAbort();
  }
  uint8_t* end = base + rest + got;
  // Four zero bytes follow the data, outside End; the buffer therefore needs room for rest + got +
  // 4 bytes.
  memset(end, 0, 4);
  ctx.End = end;
  // Continuing with offset 1000 and rest 20: if 30 bytes arrive and FileSize is 1050, the sum
  // reaches the size and refilling stops. Otherwise the limit lies kInputLookahead bytes before
  // the end, so the next refill falls due while some bytes are still unread. An encrypted body
  // reports its own end.
  if (ctx.Cod ? final : ctx.WindowFileOffset + rest + got >= ctx.FileSize)
    ctx.RefillLimit = kNoRefill;
  else
    ctx.RefillLimit = reinterpret_cast<uintptr_t>(end - kInputLookahead);
  if (ctx.Progress) SetProgress(ctx.Cod ? CodFilePosition(ctx) : ctx.WindowFileOffset);
}

// Expects ctx.Buffer to be allocated. A failure of the first refill, EAbort included, becomes
// false here rather than reaching the caller.
bool StartInputWindow(TDocReadContext& ctx) {
  uint8_t* base = ctx.Buffer->Data;
  ctx.Pos = ctx.End = base;
  ctx.RefillLimit = 0;
  ctx.WindowFileOffset = 0;
  try {
    // The limit 0 lies before any buffer, so the first refill is always due.
    RefillInputWindow(ctx);
    return true;
  } catch (...) {
    ReleaseMemory(ctx.Buffer);
    // Cleared so that the destructor does not release the buffer a second time.
    ctx.Buffer = nullptr;
    ctx.Pos = ctx.End = nullptr;
    ctx.Doc->CloseFileHandle();
    DeleteTempCopy(ctx);
    if (ctx.Progress) EndProgress();
    ctx.Progress = false;
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Text

void AppendChar(TDocReadContext& ctx, char16_t c) { ctx.CurPar->AppendText(WideStringView(&c, 1)); }

void AppendSpecialChar(TDocReadContext& ctx, int32_t value) { ctx.CurPar->AppendCode(icSpecialChar, value); }

// Turns the container break that ends the last finished paragraph into a cell end. The paragraph
// at the end of the list is the one still being filled, so the one before it is examined; with
// fewer than two paragraphs, or another ending, nothing changes and the result is false.
bool EndCellAtLastPar(TDocReadContext& ctx) {
  TDoc& doc = *ctx.Doc;
  const int32_t cur = doc.ParCount() - 1;
  if (cur < 1) return false;
  TPar& last = *doc.Par(cur - 1);
  TMemory& text = last.Text;
  if (last.GetLastChar() != scContainerBreak || text.Size < kInlineCodeSize ||
      !IsInlineCodeAt(text, text.Size - kInlineCodeSize))
    return false;
  // An inline code takes kInlineCodeSize in Text but counts as one in Length, so the two are
  // reduced by different amounts.
  text.SetSize(text.Size - kInlineCodeSize);
  last.Length--;
  last.AppendCode(icCellEnd, 0);
  return true;
}

// The current paragraph is turned into the row end: its text and format are discarded, and the
// row's handle goes into the code that ties it to the row. A fresh paragraph, also marked as in a
// table, becomes CurPar.
void EndTableRow(TDocReadContext& ctx, std::unique_ptr<TTableRow> row) {
  TDoc& doc = *ctx.Doc;
  TPar& par = *ctx.CurPar;
  par.Text.SetSize(0);
  par.Length = 0;
  par.Format = DefaultParFormat;
  par.Format.Set(TParFormat::InTable, 1);
  // The handle has to be read before release() below, which empties the pointer and leaves the row
  // to TableRowList.
  par.AppendCode(icRowEnd, static_cast<int32_t>(row->Handle));
  par.TextChanged();
  doc.TableRowList->Add(row.release());
  TPar* next = CreatePar(&doc);
  next->Format.Set(TParFormat::InTable, 1);
  doc.Paragraphs->Add(next);
  ctx.CurPar = next;
}

// ---------------------------------------------------------------------------------------------
// Styles and lists

namespace {

constexpr int kToggleCharAttrs[] = {caBold, caItalic, caStrike, caDoubleStrike, caSmallCaps,
                                    caCaps, caShadow, caOutline, caEmboss,       caEngrave};
constexpr int kToggleParAttrs[] = {TParFormat::KeepWithNext,  TParFormat::KeepTogether,      TParFormat::PageBreakBefore,
                                   TParFormat::NoHyphenation, TParFormat::ContextualSpacing, TParFormat::NoLineNumbers};

bool IsUndefined(int32_t v) { return v == kUndefined32; }

// With toggle 129, an inherited 1 gives 0, and an inherited 0 or undefined value gives 1. Other
// values from 2 up become undefined; 0 and 1 stay as they are.
int32_t ResolveToggle(int32_t v, int32_t toggle, int32_t inherited) {
  if (v == toggle) return ((IsUndefined(inherited) ? 0 : inherited) ^ 1) & 127;
  if (v >= 2) return kUndefined32;
  return v;
}

// Based-on links that leave the list or close a loop are cut. Each chain is walked once: a walk
// stops at a style whose chain is known to end.
void CutBadBaseLinks(TStyleList& styles) {
  const int32_t n = styles.Count;
  enum : uint8_t { kNotSeen, kOnWalk, kEnds };
  std::vector<uint8_t> state(static_cast<size_t>(n), kNotSeen);
  std::vector<int32_t> walk;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (state[static_cast<size_t>(i)] != kNotSeen) continue;
    walk.assign(1, i);
    state[static_cast<size_t>(i)] = kOnWalk;
    for (TStyle* s = styles.StyleAt(i);;) {
      CountWork(TWork::StyleChainSteps);
      const int32_t next = s->BasedOn;
      if (next < 0) break;
      // The range test comes first because it protects the state lookup. With links 2 to 1, 1 to 0
      // and 0 to 2, the walk from 2 reaches 0, finds 2 on the walk and cuts the link of 0, leaving
      // 2, 1, 0 as a chain.
      if (next >= n || state[static_cast<size_t>(next)] == kOnWalk) {
        s->BasedOn = -1;
        break;
      }
      if (state[static_cast<size_t>(next)] == kEnds) break;
      state[static_cast<size_t>(next)] = kOnWalk;
      walk.push_back(next);
      s = styles.StyleAt(next);
    }
    for (int32_t w : walk) state[static_cast<size_t>(w)] = kEnds;
  }
}

// Toggled attributes take the opposite of the value in force for the base. Each style is resolved
// once, its bases first; the value in force for it (its own when defined, else its base's) is kept
// for the styles based on it.
void ResolveStyleToggles(TStyleList& styles, const TParFormat& defPar, const TCharFormat& defChar) {
  constexpr size_t kToggles = std::size(kToggleCharAttrs) + std::size(kToggleParAttrs);
  const int32_t n = styles.Count;
  std::vector<std::array<int32_t, kToggles>> inForce(static_cast<size_t>(n));
  std::vector<uint8_t> resolved(static_cast<size_t>(n));
  std::vector<int32_t> chain;
  for (int32_t i = n - 1; i >= 0; --i) {
    chain.clear();
    // Ends only because CutBadBaseLinks has removed the loops; collected from the style towards
    // its base, the chain is then resolved backwards.
    for (int32_t at = i; at >= 0 && at < n && !resolved[static_cast<size_t>(at)]; at = styles.StyleAt(at)->BasedOn) {
      CountWork(TWork::StyleChainSteps);
      chain.push_back(at);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      TStyle* s = styles.StyleAt(*it);
      const int32_t base = s->BasedOn >= 0 && s->BasedOn < n ? s->BasedOn : -1;
      std::array<int32_t, kToggles>& mine = inForce[static_cast<size_t>(*it)];
      size_t k = 0;
      auto resolve = [&](auto& format, int a, int32_t fallback, int32_t toggle) {
        const int32_t inherited = base >= 0 ? inForce[static_cast<size_t>(base)][k] : fallback;
        const int32_t v = ResolveToggle(format.Get(a), toggle, inherited);
        format.Set(a, v);
        // If a base has bold 1 and the next style toggles it, that one gets 0. A style based on it
        // with bold undefined keeps it undefined but records 0 here, so a toggle one step further
        // gives 1. The slot k means the same attribute throughout because both arrays are walked
        // in fixed order.
        mine[k++] = IsUndefined(v) ? inherited : v;
      };
      for (int a : kToggleCharAttrs) resolve(s->CharFormat, a, defChar.Get(a), 129);
      for (int a : kToggleParAttrs) resolve(s->ParFormat, a, defPar.Get(a), 127);
      resolved[static_cast<size_t>(*it)] = 1;
    }
  }
}

}  // namespace

void ResolveStyles(TDocReadContext& ctx, const TParFormat& defPar, const TCharFormat& defChar) {
  TStyleList& styles = *ctx.Doc->Styles;
  styles.NormalizeNames();
  CutBadBaseLinks(styles);
  ResolveStyleToggles(styles, defPar, defChar);
}

// Indexes just the lists added since the last call, so repeated lookups do not rescan them. A list
// needs its final ListId before the first lookup after it is added. When two lists share an id,
// the earlier index wins.
int32_t IndexOfListById(TDocReadContext& ctx, int32_t listId) {
  TList* lists = ctx.Doc->ListOfLists;
  if (!lists) return -1;
  // Fewer lists than were indexed means some were removed and the stored indexes may be off, so
  // the map is rebuilt.
  if (ctx.ListsIndexed > lists->Count) {
    ctx.ListIndexById.clear();
    ctx.ListsIndexed = 0;
  }
  for (; ctx.ListsIndexed < lists->Count; ++ctx.ListsIndexed) {
    CountWork(TWork::ListLookupSteps);
    ctx.ListIndexById.try_emplace(lists->Get<TAutoList>(ctx.ListsIndexed)->ListId, ctx.ListsIndexed);
  }
  CountWork(TWork::ListLookupSteps);
  auto it = ctx.ListIndexById.find(listId);
  return it == ctx.ListIndexById.end() ? -1 : it->second;
}

void InitTableCell(TTableCell& cell) {
  cell = TTableCell{};
  cell.RightEdge = kNotPlaced;
  cell.TopPadding = cell.LeftPadding = cell.RightPadding = cell.BottomPadding = kNotPlaced;
  for (TBorderSide& b : cell.Borders) {
    b = TBorderSide{};
    b.Width = 0;
    b.Style = 0;
    b.Spacing = 0;
    b.Color = static_cast<int32_t>(0xFF000000u);
  }
  cell.Shading = 0xFF000000u;
  cell.PatternColor = 0x80000000u;
  cell.ShadingPercent = 0xFFFF;
}

// "word/./media\..//a.png" becomes "word/a.png": empty and "." parts are skipped, and ".." removes
// the part before it. A path that climbs above the root gives an empty string, just as an empty
// path does.
WideString NormalizeZipPath(const WideString& path) {
  std::vector<WideString> parts;
  size_t from = 0;
  while (from <= path.size()) {
    size_t to = path.find_first_of(u"/\\", from);
    if (to == WideString::npos) to = path.size();
    WideString part = path.substr(from, to - from);
    if (part == u"..") {
      if (parts.empty()) return WideString();
      parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(std::move(part));
    }
    from = to + 1;
  }
  WideString key;
  for (const WideString& part : parts) {
    if (!key.empty()) key += u'/';
    key += part;
  }
  return key;
}

// A leading slash makes the target count from the archive's root and the folder is ignored.
// Otherwise "word" with "../media/a.png" gives "media/a.png".
WideString ResolveZipTarget(const WideString& folder, const WideString& target) {
  if (!target.empty() && (target[0] == u'/' || target[0] == u'\\')) return NormalizeZipPath(target);
  return NormalizeZipPath(folder + u'/' + target);
}

// ---------------------------------------------------------------------------------------------
// Bounded inflation

bool InflateBounded(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int64_t limit) {
  out.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT32_MAX));
  int rc = Z_OK;
  uint8_t chunk[65536];
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t got = sizeof chunk - z.avail_out;
    // Tested before the chunk is added, so out does not grow past the limit; output of exactly
    // that size is accepted. The error code here serves to fail the check after the loop.
    if (static_cast<int64_t>(out.size() + got) > limit) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), chunk, chunk + got);
    if (rc == Z_OK && got == 0 && z.avail_in == 0) {
      rc = Z_BUF_ERROR;  // the data ends before the stream does
      break;
    }
  }
  inflateEnd(&z);
  // Only a stream that reached its end counts; partial output is dropped and its memory given
  // back.
  if (rc != Z_STREAM_END) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The temporary copy

bool DeleteTempCopy(TDocReadContext& ctx) {
  // The flag records that a copy is still to be deleted. Clearing it makes a second call return
  // false without touching the path again.
  if (!(ctx.Flags & rcfTempCopy)) return false;
  unlink(WideToUtf8(ctx.TempCopyPath).c_str());
  ctx.Flags &= static_cast<uint8_t>(~rcfTempCopy);
  return true;
}
