// The Word binary reader's styles and lists: the style sheet in its two passes, the list
// definitions and their overrides, the list of a paragraph and the Word 6 paragraph numbering.
#include <algorithm>
#include <memory>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "files/ReadContext.h"
#include "formats/WordBinary.h"
#include "formats/WordStructures.h"
#include "foundation/CodePages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

// Only these attributes can hold a value relative to the base format, so ResolveToggles leaves
// 0x80 in any other attribute alone.
constexpr int kToggles[] = {caBold, caItalic, caStrike, caDoubleStrike, caSmallCaps,
                            caCaps, caShadow, caOutline, caEmboss,       caEngrave};

// Toggle values (0x80 as the base, 0x81 the base turned round) against the base's format.
void ResolveToggles(TCharFormat& f, const TCharFormat& base) {
  for (int a : kToggles) {
    // With a bold base, 0x80 gives 1 and 0x81 gives 0; where the base has no value it counts as 0,
    // so 0x81 gives 1. Plain 0, 1 and undefined stay as the style set them.
    const int32_t v = f.Get(a);
    if (v != 0x80 && v != 0x81) continue;
    const int32_t b = base.Get(a) == kUndefined32 ? 0 : base.Get(a);
    f.Set(a, v == 0x80 ? b : (b ? 0 : 1));
  }
}

// One entry per slot of the sheet, empty slots included, so that the position in Stds is the istd
// by which styles name each other.
struct TStd {
  size_t At = 0, Size = 0;  // the STD's bytes in the block
  int32_t Kind = 0;
  int32_t Index = -1;  // in its style list
  uint8_t State = 0;   // 0 not completed, 1 being completed, 2 done
};

// The state both passes share. B points into the block held by ReadWordStyles, and List and
// PassKind must be set for a pass before Complete is called.
struct TStyleSheet {
  TWordReader& R;
  const uint8_t* B;
  size_t Size;
  uint32_t BaseSize;
  int32_t DefaultFont;
  std::vector<TStd> Stds;
  TStyleList* List = nullptr;
  int32_t PassKind = 1;

  int32_t U16(size_t at) const { return at + 2 <= Size ? GetLE16(B + at) : 0; }

  // Completes a style after its based-on style; a style met again while it is being completed
  // (a cycle) loses its based-on style.
  void Complete(size_t istd, int32_t depth) {
    // The reference stays valid through the recursion because Stds no longer grows once the passes
    // begin.
    TStd& d = Stds[istd];
    if (d.State == 2 || d.Index < 0 || d.Kind != PassKind) return;
    TStyle* st = List->StyleAt(d.Index);
    if (!st) return;
    // Marked before the base is followed, which is what ends a cycle: if A and B name each other
    // and A is asked for first, B finds A in state 1 and stays without a base, then A is based on
    // B.
    d.State = 1;
    const uint8_t* p = B + d.At;
    const size_t n = d.Size;
    // The upper twelve bits hold the istd and 0xFFF means none; a word of 0x0031 is kind 1 based
    // on style 3.
    const int32_t baseIstd = n >= 4 ? (GetLE16(p + 2) >> 4) : 0xFFF;
    const int32_t next = n >= 6 ? (GetLE16(p + 4) >> 4) : 0xFFF;
    st->BasedOn = -1;
    // A base counts only if it is of the same kind, because Index refers to the list of the
    // current pass.
    if (baseIstd != 0xFFF && size_t(baseIstd) < Stds.size() && Stds[size_t(baseIstd)].Kind == PassKind &&
        Stds[size_t(baseIstd)].Index >= 0 && depth < static_cast<int32_t>(Stds.size())) {
      if (Stds[size_t(baseIstd)].State != 1) {
        Complete(size_t(baseIstd), depth + 1);
        st->BasedOn = Stds[size_t(baseIstd)].Index;
      }
    }
    // A style is followed by itself unless the file names another usable style of its kind.
    st->NextStyle = d.Index;
    if (next != 0xFFF && size_t(next) < Stds.size() && Stds[size_t(next)].Kind == PassKind && Stds[size_t(next)].Index >= 0)
      st->NextStyle = Stds[size_t(next)].Index;

    // The name, then the UPXs at the next even offset.
    size_t at = BaseSize;
    WideString name;
    if (R.Word97) {
      if (at + 2 <= n) {
        const size_t count = GetLE16(p + at);
        at += 2;
        for (size_t i = 0; i < count && at + 2 <= n; ++i, at += 2) name.push_back(static_cast<char16_t>(GetLE16(p + at)));
        at += 2;
      }
    } else if (at < n) {
      const size_t count = p[at++];
      const size_t take = std::min(count, n - at);
      name = CodePageToWide(std::string_view(reinterpret_cast<const char*>(p + at), take), 1252);
      // Steps over the full stored length and the terminator even if the text was cut short; at
      // may then lie past n, which upx checks before it reads.
      at += count + 1;
    }
    if (name.size() > 1) {
      // Whatever follows the first comma is dropped, so "Body,b" becomes "Body". The search starts
      // at 1, so a leading comma stays.
      const size_t comma = name.find(u',', 1);
      if (comma != WideString::npos) name.resize(comma);
    }
    if (st->BuiltinId >= 0 && st->BuiltinId < kBuiltinStyleCount && BuiltinStyleNames[st->BuiltinId])
      st->Name = BuiltinStyleNames[st->BuiltinId];
    else
      st->Name = name;
    if (st->Name.empty()) st->Name = u"Style " + Utf8ToWide(std::to_string(istd));
    // A Word 6 name of 5 bytes with a base size of 8 ends at 8 + 1 + 5 + 1 = 15, so the first UPX
    // is at 16.
    at = (at + 1) & ~size_t(1);

    // Each call consumes one UPX, so the calls must follow the file's order: paragraph then
    // character properties for a paragraph style, character properties alone for a character
    // style. The length is cut to the bytes left, and the step is rounded up to even: 5 bytes
    // advance by 6. False means no length word is left.
    auto upx = [&](const uint8_t*& bytes, size_t& length) {
      length = 0;
      if (at + 2 > n) return false;
      length = GetLE16(p + at);
      at += 2;
      if (length > n - at) length = n - at;
      bytes = p + at;
      at += (length + 1) & ~size_t(1);
      return true;
    };
    TCharFormat baseChar = DefaultCharFormat;
    // Reads the base's formats, which is why the base had to be completed first.
    if (st->BasedOn >= 0) List->StyleAt(st->BasedOn)->GetFormats(&baseChar, nullptr, 0);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    if (PassKind == 1) {
      if (upx(bytes, length)) {
        TWordParProps pp;
        ApplyPapx(R, bytes, length, pp, true);
        R.BordersPending = false;
        st->ParFormat = pp.Par;
      }
      // Set after the assignment above, which would otherwise overwrite it.
      st->ParFormat.Set(TParFormat::Style, d.Index);
      TWordCharProps cp;
      if (upx(bytes, length)) ApplyCharSprms(R, bytes, length, cp);
      ResolveToggles(cp.Char, baseChar);
      st->CharFormat = cp.Char;
      // A paragraph style without a base has nothing to inherit from, so it gets the sheet's font
      // and 20 half-points (10 pt) where it sets none.
      if (st->BasedOn < 0) {
        if (st->CharFormat.Font == kUndefined32) st->CharFormat.Font = DefaultFont;
        if (st->CharFormat.Size == kUndefined32) st->CharFormat.Size = 20;
      }
    } else {
      TWordCharProps cp;
      if (upx(bytes, length)) ApplyCharSprms(R, bytes, length, cp);
      ResolveToggles(cp.Char, baseChar);
      st->CharFormat = cp.Char;
      // A character style with a base stores its effective format instead of only its own
      // settings. Starting from the undefined format keeps the document defaults out of it.
      // CharFormat must already be assigned, since GetFormats reads the style itself.
      if (st->BasedOn >= 0) {
        TCharFormat effective = UndefinedCharFormat;
        st->GetFormats(&effective, nullptr, 0);
        st->CharFormat = effective;
      }
    }
    d.State = 2;
  }
};

}  // namespace

void ReadWordStyles(TWordReader& r) {
  TDocReadContext& ctx = r.Ctx;
  TStyleList& styles = *r.Doc.Styles;
  // A style holds what it sets itself, on top of its based-on style.
  ctx.Flags &= static_cast<uint8_t>(~rcfNormaliseStyles);
  const uint32_t fc = FibU32(r, 0x60, 0xA2), lcb = FibU32(r, 0x64, 0xA6);
  std::string block;
  if (lcb > 0) ReadWordTableBlock(r, fc, lcb, block);
  TWordStructures& s = *r.S;
  // The fields read below reach up to byte 16 of the block. A shorter block adds no styles, and
  // the steps after this branch still run.
  if (block.size() >= 18) {
    const auto* b = reinterpret_cast<const uint8_t*>(block.data());
    const size_t cbStshi = GetLE16(b);
    const uint32_t cstd = GetLE16(b + 2);
    uint32_t baseSize = GetLE16(b + 4);
    if (baseSize == 0) baseSize = r.Word97 ? 10 : 8;
    const uint32_t ftc = GetLE16(b + 14);
    TStyleSheet sheet{r, b, block.size(), baseSize,
                      ftc < r.FontMap.size() ? r.FontMap[ftc] : static_cast<int32_t>(0x80000000u), {}};
    // The STDs begin after the header's stated length, not after a fixed one, so headers of
    // different lengths are read alike.
    size_t at = 2 + cbStshi;
    for (uint32_t i = 0; i < cstd && at + 2 <= block.size(); ++i) {
      const size_t cb = GetLE16(b + at);
      at += 2;
      TStd d;
      d.At = at;
      // A length that runs past the block is cut to what is left, so the last entry never reaches
      // beyond the buffer.
      d.Size = std::min(cb, block.size() - at);
      if (cb > 0 && d.Size >= 4) d.Kind = GetLE16(b + at + 2) & 0xF;
      sheet.Stds.push_back(d);
      at += d.Size;
    }
    if (!ctx.CharStyles) {
      ctx.CharStyles = std::make_unique<TStyleList>();
      ctx.CharStyles->OwnerDoc = &r.Doc;
    }
    s.StyleByIstd.assign(sheet.Stds.size(), -1);
    s.CharStyleByIstd.assign(sheet.Stds.size(), -1);
    // Paragraph styles go to the document's list, then character styles to the context's list.
    // Entries of any other kind keep index -1 in both maps.
    for (int32_t kind = 1; kind <= 2; ++kind) {
      TStyleList* list = kind == 1 ? &styles : ctx.CharStyles.get();
      std::vector<size_t> made;
      for (size_t i = 0; i < sheet.Stds.size(); ++i) {
        TStd& d = sheet.Stds[i];
        if (d.Size < 4 || d.Kind != kind) continue;
        // All styles of the kind are added before any is completed, because a based-on or next
        // style may stand later in the sheet and needs its Index by then.
        TStyle* st = list->AddNewStyle();
        d.Index = list->Count - 1;
        st->FileNumber = static_cast<int32_t>(i);
        const int32_t sti = GetLE16(b + d.At) & 0xFFF;
        st->BuiltinId = sti < 91 ? sti : -1;
        (kind == 1 ? s.StyleByIstd : s.CharStyleByIstd)[i] = d.Index;
        made.push_back(i);
      }
      sheet.List = list;
      sheet.PassKind = kind;
      // Styles already completed as the base of another return at once, so each is filled in only
      // once.
      for (size_t k = made.size(); k-- > 0;) sheet.Complete(made[k], 0);
    }
  }
  if (styles.Count > 0) ResolveStyles(ctx, ctx.DefParFormat, ctx.DefCharFormat);
  styles.EnsureDefaultStyle();
}

// An istd that is out of range or has no paragraph style falls back to style 0, so callers get an
// index in every case.
int32_t WordDocStyle(TWordReader& r, int32_t istd) {
  if (!r.S || istd < 0 || size_t(istd) >= r.S->StyleByIstd.size()) return 0;
  const int32_t index = r.S->StyleByIstd[size_t(istd)];
  return index < 0 ? 0 : index;
}

// Unlike WordDocStyle this answers -1 for no style, since text need not have a character style.
int32_t WordCharStyle(TWordReader& r, int32_t istd) {
  if (!r.S || istd < 0 || size_t(istd) >= r.S->CharStyleByIstd.size()) return -1;
  return r.S->CharStyleByIstd[size_t(istd)];
}

// ---------------------------------------------------------------------------------------------
// Lists

namespace {

// Reads one LVL at p within the block; false when it runs past the end.
bool ReadLevel(TWordReader& r, const uint8_t* b, size_t size, size_t& at, TListLevel& level) {
  if (at + 28 > size) return false;
  const uint8_t* v = b + at;
  level.Start = GetLE32s(v);
  level.NumberStyle = v[4];
  level.Alignment = static_cast<uint8_t>(std::min(v[5] & 3, 2));
  level.Legal = (v[5] >> 2) & 1;
  level.NoRestart = (v[5] >> 3) & 1;
  level.Follow = std::min<uint8_t>(v[15], 2);
  const size_t cbChpx = v[24], cbPapx = v[25];
  at += 28;
  if (cbPapx > size - at) return false;
  TWordParProps pp;
  ApplyParSprms(r, b + at, cbPapx, pp, false);
  r.BordersPending = false;
  // Table 0 is made undefined so that JoinList passes over it and the paragraph keeps its own
  // tabs.
  if (pp.Par.Get(TParFormat::TabTable) == 0) pp.Par.Set(TParFormat::TabTable, kUndefined32);
  level.ParFormat = pp.Par;
  at += cbPapx;
  if (cbChpx > size - at) return false;
  TWordCharProps cp;
  ApplyCharSprms(r, b + at, cbChpx, cp);
  level.CharFormat = cp.Char;
  // Picture bullets: sprmCPbiIBullet and sprmCPbiGrf.
  for (size_t k = 0; k < cbChpx;) {
    const size_t n = SprmSize(true, b + at + k, cbChpx - k);
    // A size of 0 or one beyond the remaining bytes ends the walk, so k always moves forward.
    if (n == 0 || n > cbChpx - k) break;
    const uint16_t code = GetLE16(b + at + k);
    if (code == 0x6887 && n >= 6) level.PictureIndex = GetLE32s(b + at + k + 2);
    if (code == 0x4888 && n >= 4) level.PicturePending = GetLE16(b + at + k + 2) & 1;
    k += n;
  }
  at += cbChpx;
  if (at + 2 > size) return false;
  const size_t count = GetLE16(b + at);
  at += 2;
  if (count * 2 > size - at) return false;
  level.NumberText.clear();
  for (size_t i = 0; i < count; ++i) {
    char16_t u = static_cast<char16_t>(GetLE16(b + at + 2 * i));
    // Symbol characters in the private range lose their high byte: 0xF0B7 becomes 0xB7.
    if (u >= 0xF000 && u <= 0xF0FF) u &= 0xFF;
    // Only 255 characters are kept, but at still advances over the whole text below.
    if (level.NumberText.size() < 255) level.NumberText.push_back(u);
  }
  at += 2 * count;
  return true;
}

void AddOverride(TAutoList& list, int32_t number) {
  EnsureList(list.Spare);
  list.Spare->Add(static_cast<TListItem>(number));
}

}  // namespace

// The definitions read here serve as templates and stay in the scratch; only clones made for
// overrides enter the document's lists. ListByOverride must be filled before paragraphs are read,
// as ApplyWordListSprm looks lists up there.
void ReadWordLists(TWordReader& r) {
  TWordStructures& s = *r.S;
  TDocReadContext& ctx = r.Ctx;
  const uint32_t fcLst = FibU32(r, 0, 0x2E2), lcbLst = FibU32(r, 0, 0x2E6);
  const uint32_t fcLfo = FibU32(r, 0, 0x2EA), lcbLfo = FibU32(r, 0, 0x2EE);
  // The file's lists are whole lists: the fix-ups that join per-paragraph numbering leave them.
  ctx.Flags |= rcfListsResolved;
  if (lcbLst < 2) return;
  // The LVLs follow the LSTFs up to the LFOs; without those the block runs to the stream's end.
  uint64_t span = fcLfo > fcLst ? uint64_t(fcLfo) - fcLst : r.TableSize > fcLst ? r.TableSize - fcLst : 0;
  // With the LSTFs at 1000, the LFOs at 1600 and a table stream of 5000 bytes the span is 600; if
  // the LFOs come earlier in the stream it is 4000.
  span = std::min<uint64_t>(span, r.TableSize > fcLst ? r.TableSize - fcLst : 0);
  if (span < lcbLst) span = lcbLst;
  std::string block;
  ReadWordTableBlock(r, fcLst, static_cast<uint32_t>(std::min<uint64_t>(span, 0x7FFFFFFF)), block);
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  const size_t size = block.size();
  const size_t count = GetLE16(b);
  // The LVLs of all lists follow the last LSTF in one run: for two lists they start at 58, and at
  // moves through them across the loop.
  size_t at = 2 + 28 * count;
  if (at > size) return;
  EnsureList(r.Doc.ListOfLists);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* lstf = b + 2 + 28 * i;
    auto list = std::unique_ptr<TAutoList>(CreateAutoList());
    list->ListId = GetLE32s(lstf);
    list->SingleLevel = lstf[26] & 1;
    bool ok = true;
    // SingleLevel is set before this because the number of LVLs to read depends on it.
    for (int32_t l = 0; l < list->UsedLevelCount() && ok; ++l) ok = ReadLevel(r, b, size, at, list->Levels[l]);
    // The scratch takes ownership and FileLists keeps a plain pointer. A list whose levels broke
    // off is still kept, but no later one is read.
    s.FileLists.push_back(list.get());
    ctx.Scratch.emplace_back(list.release());
    if (!ok) break;
  }
  if (lcbLfo < 4) return;
  // The block is reused, so the LSTF bytes are gone and b must be taken again.
  ReadWordTableBlock(r, fcLfo, lcbLfo, block);
  b = reinterpret_cast<const uint8_t*>(block.data());
  const size_t lfoSize = block.size();
  const uint64_t lfos = GetLE32(b);
  if (lfos > (lfoSize - 4) / 16) return;
  at = 4 + 16 * lfos;
  for (uint64_t i = 0; i < lfos; ++i) {
    const uint8_t* lfo = b + 4 + 16 * i;
    const int32_t lsid = GetLE32s(lfo);
    const size_t levels = lfo[12];
    // The LFO data: a CP word, then the level overrides.
    if (at + 4 > lfoSize) return;
    at += 4;
    TAutoList* def = nullptr;
    // Searched from the end, so of two definitions with the same id the later one is used.
    for (size_t k = s.FileLists.size(); k-- > 0;)
      if (s.FileLists[k]->ListId == lsid) {
        def = s.FileLists[k];
        break;
      }
    struct TOverride {
      int32_t Start, Level;
      bool StartAt, Formatting;
      TListLevel Lvl;
    };
    std::vector<TOverride> overrides;
    bool ok = true;
    for (size_t k = 0; k < levels && ok; ++k) {
      if (at + 8 > lfoSize) return;
      // A flag byte of 0x13 means level 3 with a start value; 0x20 means that a whole LVL follows.
      // Level numbers above 8 are brought down to 8.
      TOverride o{GetLE32s(b + at), std::min(b[at + 4] & 0xF, 8), (b[at + 4] & 0x10) != 0, (b[at + 4] & 0x20) != 0, {}};
      at += 8;
      if (o.Formatting) ok = ReadLevel(r, b, lfoSize, at, o.Lvl);
      overrides.push_back(std::move(o));
    }
    if (!ok) return;
    // Skipped only now, after its level overrides were consumed, so that at stands at the next
    // LFO's data.
    if (!def) continue;
    const int32_t number = static_cast<int32_t>(i);
    // Formatting counts as setting a start, because it replaces the whole level, Start included.
    const bool setsStart = std::any_of(overrides.begin(), overrides.end(), [](const TOverride& o) { return o.StartAt || o.Formatting; });
    if (!setsStart) {
      // The overrides that set no start values share the list's numbering (one the document
      // already holds, when text is read into it).
      TAutoList* list = nullptr;
      if (auto plain = s.PlainListById.find(lsid); plain != s.PlainListById.end()) {
        list = plain->second;
      } else if (const int32_t known = IndexOfListById(ctx, lsid); known >= 0) {
        list = r.Doc.ListOfLists->Get<TAutoList>(known);
        // A list that restarts has a count of its own and is not shared; a new clone is made
        // instead.
        if (auto ref = s.ListRefs.find(list); ref != s.ListRefs.end() && ref->second.Restarts) list = nullptr;
      }
      if (list) {
        AddOverride(*list, number);
        s.ListByOverride[number] = list;
        s.PlainListById[lsid] = list;
        continue;
      }
    }
    // If overrides 0 and 1 set nothing and override 2 sets a start, 0 and 1 share one clone and 2
    // gets its own, so its numbers run separately.
    TAutoList* clone = CloneAutoList(*def);
    clone->ListId = lsid;
    AddOverride(*clone, number);
    for (const TOverride& o : overrides) {
      if (o.Formatting)
        clone->Levels[o.Level] = o.Lvl;
      else if (o.StartAt)
        clone->Levels[o.Level].Start = o.Start;
    }
    r.Doc.ListOfLists->Add(clone);
    s.ListByOverride[number] = clone;
    s.ListRefs[clone] = TListReference{lsid, setsStart};
    // Only a clone without start values is remembered for sharing.
    if (!setsStart) s.PlainListById[lsid] = clone;
  }
}

namespace {

// The paragraph joins the list: the level's paragraph attributes over its own, the level's tab
// stops added to its own.
void JoinList(TWordReader& r, TAutoList& list, TWordParProps& pp) {
  TParFormat& f = pp.Par;
  // Uses the level the paragraph has at this moment, so the level sprm must be applied before the
  // list sprm; an undefined level counts as 0.
  const int32_t levelIndex = std::max(f.Get(TParFormat::ListLevel) == kUndefined32 ? 0 : f.Get(TParFormat::ListLevel), 0);
  const TListLevel& level = list.Level(levelIndex);
  for (int a = kParAttrCount - 1; a >= 0; --a) {
    if (a == TParFormat::ListLevel || a == TParFormat::InTable) continue;
    const int32_t v = level.ParFormat.Get(a);
    if (v == kUndefined32) continue;
    if (a == TParFormat::TabTable) {
      const TTabTable* add = TabManager()->Table(v);
      if (!add) continue;
      TTabTable merged;
      if (const TTabTable* own = TabManager()->Table(f.Get(TParFormat::TabTable)))
        for (int32_t k = 0; k < own->Count; ++k) merged.Add(own->Stop(k));
      for (int32_t k = 0; k < add->Count; ++k) {
        int32_t position, alignment, leader;
        UnpackTabStop(add->Stop(k), position, alignment, leader);
        // The paragraph's own stops were added first and win: own 720 with level stops 360 and 720
        // gives 360 and the own 720.
        if (!merged.Contains(position)) merged.Add(add->Stop(k));
      }
      merged.Sort();
      f.Set(TParFormat::TabTable, TabManager()->Intern(merged));
      continue;
    }
    CopyParAttr(f, a, level.ParFormat);
  }
  // Set after the loop, so a List value in the level's format cannot replace it.
  f.Set(TParFormat::List, static_cast<int32_t>(list.Handle));
  (void)r;
}

}  // namespace

void ApplyWordListSprm(TWordReader& r, const TWordSprm& sprm, TWordParProps& pp) {
  TWordStructures& s = *r.S;
  TParFormat& f = pp.Par;
  switch (sprm.Code) {
    case 0x460B: {
      const int32_t ilfo = static_cast<int32_t>(sprm.U(0, 2));
      if (ilfo == 0) {
        f.Set(TParFormat::List, 0);
        return;
      }
      // The operand counts overrides from 1 and the map from 0, so 3 looks up key 2. An override
      // without a list leaves the paragraph unchanged.
      const auto it = s.ListByOverride.find(ilfo - 1);
      if (it != s.ListByOverride.end()) JoinList(r, *it->second, pp);
      return;
    }
    case 0x260A: {  // Word 6 sprmPNLvlAnm
      const uint32_t v = sprm.U(0, 1);
      // Values 1 to 9 become levels 0 to 8, anything else level 0.
      f.Set(TParFormat::ListLevel, v >= 1 && v <= 9 ? static_cast<int32_t>(v - 1) : 0);
      // The flag outlasts this paragraph: it holds until the next such sprm and makes sprmPAnld be
      // ignored while set.
      s.OutlineNumbering = v == 12;
      return;
    }
    case 0xC63E: {  // sprmPAnld
      // The operand keeps its length byte in front.
      if (s.OutlineNumbering || sprm.Len < 21) return;
      EnsureList(r.Doc.ListOfLists);
      const uint8_t* a = sprm.Op + 1;
      const size_t len = sprm.Len - 1;
      // Each such paragraph gets a new list with only its own level filled in; joining them is
      // left to the merging step.
      auto* list = CreateAutoList();
      const int32_t li = std::clamp(f.Get(TParFormat::ListLevel) == kUndefined32 ? 0 : f.Get(TParFormat::ListLevel), 0, 8);
      TListLevel& level = list->Levels[li];
      level.NumberStyle = a[0];
      level.Alignment = static_cast<uint8_t>(std::min(a[3] & 3, 2));
      const size_t before = a[1], after = a[2];
      std::string textBefore, textAfter;
      // Both texts lie back to back from byte 20: with lengths 2 and 1 they are bytes 20 to 21 and
      // byte 22. Lengths beyond the operand are cut.
      for (size_t k = 0; k < before && 20 + k < len; ++k) textBefore.push_back(static_cast<char>(a[20 + k]));
      for (size_t k = 0; k < after && 20 + before + k < len; ++k) textAfter.push_back(static_cast<char>(a[20 + before + k]));
      if (textAfter.size() == 1 && textAfter[0] == '\0') textAfter = ".";
      level.Strings[0] = textBefore;
      level.Strings[1] = textAfter;
      level.ShowPrevious = (a[3] >> 2) & 1;
      TCharFormat& c = level.CharFormat;
      // The high bits of a[3] say whether an attribute is given, a[4] its value: 0x10 with 0x08
      // sets bold on, 0x10 with 0 sets it off, and without 0x10 it is not touched.
      if (a[3] & 0x10) c.Bold = (a[4] >> 3) & 1;
      if (a[3] & 0x20) c.Italic = (a[4] >> 4) & 1;
      if (a[3] & 0x40) c.SmallCaps = (a[4] >> 5) & 1;
      if (a[3] & 0x80) c.Caps = (a[4] >> 6) & 1;
      if (a[4] & 1) c.Strike = (a[4] >> 7) & 1;
      if (a[4] & 2) c.Underline = a[5] & 7;
      // The low three bits of a[5] are the underline and the upper five the colour index; index 0
      // sets no colour.
      if (const int32_t ico = a[5] >> 3) c.Color = IcoToColor(static_cast<uint32_t>(ico));
      const uint32_t ftc = GetLE16(a + 6);
      if (ftc < r.FontMap.size()) c.Font = r.FontMap[ftc];
      if (const uint16_t hps = GetLE16(a + 8)) c.Size = hps;
      level.Start = static_cast<int16_t>(GetLE16(a + 10));
      // Copies the indents as they stand now, so indent sprms applied later do not reach the
      // level.
      level.ParFormat.Set(TParFormat::FirstIndent, f.Get(TParFormat::FirstIndent));
      level.ParFormat.Set(TParFormat::LeftIndent, f.Get(TParFormat::LeftIndent));
      // The bytes stand for themselves: the merging step builds the level's text from them.
      for (const std::string& t : level.Strings)
        for (char ch : t) level.NumberText.push_back(static_cast<char16_t>(static_cast<uint8_t>(ch)));
      list->SingleLevel = li == 0;
      r.Doc.ListOfLists->Add(list);
      f.Set(TParFormat::List, static_cast<int32_t>(list->Handle));
      return;
    }
    default:
      return;
  }
}
