#include "files/ReadContext.h"

#include <cstring>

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

namespace {
void ReleaseListVar(TList*& list) {
  if (list) ReleaseList(list);
  list = nullptr;
}
TList* Ensured(TList*& list) {
  EnsureList(list);
  return list;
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
    if (l)
      for (int32_t i = 0; i < l->Count; ++i) delete l->Get<TPar>(i);
    ReleaseListVar(l);
  }
}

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
  ctx.WindowFileOffset += ctx.Pos - base;
  // The rest is what a reader left unread behind the limit: fewer than 64 bytes.
  int32_t rest = ctx.End > ctx.Pos ? static_cast<int32_t>(ctx.End - ctx.Pos) : 0;
  if (rest > 0) memmove(base, ctx.Pos, static_cast<size_t>(rest));
  ctx.Pos = base;
  ++ctx.RefillCount;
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
  memset(end, 0, 4);
  ctx.End = end;
  if (ctx.Cod ? final : ctx.WindowFileOffset + rest + got >= ctx.FileSize)
    ctx.RefillLimit = kNoRefill;
  else
    ctx.RefillLimit = reinterpret_cast<uintptr_t>(end - kInputLookahead);
  if (ctx.Progress) SetProgress(ctx.Cod ? CodFilePosition(ctx) : ctx.WindowFileOffset);
}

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

// ---------------------------------------------------------------------------------------------
// Styles and lists

namespace {

constexpr int kToggleCharAttrs[] = {caBold, caItalic, caStrike, caDoubleStrike, caSmallCaps,
                                    caCaps, caShadow, caOutline, caEmboss,       caEngrave};
constexpr int kToggleParAttrs[] = {TParFormat::KeepWithNext,  TParFormat::KeepTogether,      TParFormat::PageBreakBefore,
                                   TParFormat::NoHyphenation, TParFormat::ContextualSpacing, TParFormat::NoLineNumbers};

bool IsUndefined(int32_t v) { return v == kUndefined32; }

// The value in force for a style's base: the nearest ancestor that defines it, else the default.
template <typename Get>
int32_t InheritedValue(const TStyleList& styles, int32_t basedOn, int32_t fallback, Get get) {
  for (int32_t guard = 0; basedOn >= 0 && guard < styles.Count; ++guard) {
    const TStyle* base = styles.StyleAt(basedOn);
    if (!base) break;
    int32_t v = get(*base);
    if (!IsUndefined(v)) return v;
    basedOn = base->BasedOn;
  }
  return fallback;
}

int32_t ResolveToggle(int32_t v, int32_t toggle, int32_t inherited) {
  if (v == toggle) return ((IsUndefined(inherited) ? 0 : inherited) ^ 1) & 127;
  if (v >= 2) return kUndefined32;
  return v;
}

void ResolveStyleToggles(TStyleList& styles, int32_t index, std::vector<uint8_t>& resolved, const TParFormat& defPar,
                         const TCharFormat& defChar) {
  if (resolved[index]) return;
  resolved[index] = 1;
  TStyle* s = styles.StyleAt(index);
  if (s->BasedOn >= 0 && s->BasedOn < styles.Count) ResolveStyleToggles(styles, s->BasedOn, resolved, defPar, defChar);
  for (int a : kToggleCharAttrs) {
    int32_t inherited = InheritedValue(styles, s->BasedOn, defChar.Get(a), [a](const TStyle& t) { return t.CharFormat.Get(a); });
    s->CharFormat.Set(a, ResolveToggle(s->CharFormat.Get(a), 129, inherited));
  }
  for (int a : kToggleParAttrs) {
    int32_t inherited = InheritedValue(styles, s->BasedOn, defPar.Get(a), [a](const TStyle& t) { return t.ParFormat.Get(a); });
    s->ParFormat.Set(a, ResolveToggle(s->ParFormat.Get(a), 127, inherited));
  }
}

}  // namespace

void ResolveStyles(TDocReadContext& ctx, const TParFormat& defPar, const TCharFormat& defChar) {
  TStyleList& styles = *ctx.Doc->Styles;
  styles.NormalizeNames();
  const int32_t n = styles.Count;
  std::vector<uint8_t> met(static_cast<size_t>(n));
  for (int32_t i = n - 1; i >= 0; --i) {
    std::fill(met.begin(), met.end(), 0);
    TStyle* s = styles.StyleAt(i);
    met[static_cast<size_t>(i)] = 1;
    while (true) {
      int32_t next = s->BasedOn;
      if (next < 0) break;
      if (next >= n) {
        s->BasedOn = -1;
        break;
      }
      if (met[static_cast<size_t>(next)]) {
        s->BasedOn = -1;
        break;
      }
      met[static_cast<size_t>(next)] = 1;
      s = styles.StyleAt(next);
    }
  }
  std::vector<uint8_t> resolved(static_cast<size_t>(n));
  for (int32_t i = n - 1; i >= 0; --i) ResolveStyleToggles(styles, i, resolved, defPar, defChar);
}

bool AddToListById(TDocReadContext& ctx, int32_t listId, TObject* item) {
  TList* lists = ctx.Doc->ListOfLists;
  for (int32_t i = 0; lists && i < lists->Count; ++i) {
    TAutoList* list = lists->Get<TAutoList>(i);
    if (list->ListId != listId) continue;
    Ensured(list->Spare)->Add(item);
    return true;
  }
  return false;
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

WideString NormalizeBackslashes(const WideString& path) {
  WideString s = path;
  for (char16_t& c : s)
    if (c == '/') c = '\\';
  WideString out;
  out.reserve(s.size());
  for (char16_t c : s)
    if (!(c == '\\' && !out.empty() && out.back() == '\\')) out += c;
  return out;
}

// ---------------------------------------------------------------------------------------------
// The temporary copy

bool DeleteTempCopy(TDocReadContext& ctx) {
  if (!(ctx.Flags & rcfTempCopy)) return false;
  unlink(WideToUtf8(ctx.TempCopyPath).c_str());
  ctx.Flags &= static_cast<uint8_t>(~rcfTempCopy);
  return true;
}
