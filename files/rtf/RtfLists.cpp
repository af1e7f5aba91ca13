// Lists and old-style paragraph numbering of an RTF file: the list table with its definitions
// and levels, the list overrides that paragraphs select with \ls, and the per-paragraph \pn
// groups.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>

#include "document/Document.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "files/rtf/RtfReader.h"
#include "foundation/Containers.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/WorkCount.h"

namespace {

// The lists one read may make (definitions and document lists together). Every list costs a few
// kilobytes while a \pn group costs a few bytes of input: beyond this, further groups make none.
constexpr size_t kMaxRtfLists = 100000;

// The words a level definition applies to its own character and paragraph formats.
bool IsListLevelWord(int32_t index) {
  static const std::bitset<kRtfKeywordCount> words = [] {
    std::bitset<kRtfKeywordCount> b;
    for (int16_t k :
         {kwB,          kwCaps,      kwCf,         kwCharscalex, kwDn,     kwEmbo,       kwExpnd,       kwExpndtw,
          kwF,          kwFi,        kwFs,         kwHyphpar,    kwI,      kwImpr,       kwJclisttab,   kwKeep,
          kwKeepn,      kwKeepnoff,  kwKeepoff,    kwKerning,    kwLi,     kwNosupersub, kwNowidctlpar, kwOutl,
          kwPagebb,     kwPagebboff, kwPlain,      kwQc,         kwQj,     kwQl,         kwQr,          kwRi,
          kwSa,         kwSb,        kwScaps,      kwShad,       kwSl,     kwSlmult,     kwStrike,      kwStriked,
          kwSub,        kwSuper,     kwTb,         kwTldot,      kwTlhyph, kwTlul,       kwTqc,         kwTqdec,
          kwTqr,        kwTx,        kwUl,         kwUlc,        kwUld,    kwUldash,     kwUldashd,     kwUldashdd,
          kwUldb,       kwUlhwave,   kwUlldash,    kwUlnone,     kwUlth,   kwUlthd,      kwUlthdash,    kwUlthdashd,
          kwUlthdashdd, kwUlthldash, kwUluldbwave, kwUlw,        kwUlwave, kwUp,         kwWidctlpar})
      b.set(static_cast<size_t>(k));
    return b;
  }();
  return index >= 0 && index < kRtfKeywordCount && words[static_cast<size_t>(index)];
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Reads a group whose words the caller handles, up to and with its closing brace: nested groups
// go to their destinations (others are skipped), control symbols and other bytes are passed over.
template <class TOnWord>
void ReadWordGroup(TRtfReader& r, TOnWord onWord) {
  while (!r.AtEnd() && *r.Ctx.Pos != '}') {
    const int c = *r.Ctx.Pos;
    if (c == '{') {
      r.ParseSubDestination();
    } else if (c == '\\' && RtfIsLetter(r.Peek(1))) {
      TRtfControlWord w;
      r.ScanWordAt(1, w);
      r.Advance(1 + w.Consumed);
      onWord(w);
    } else {
      r.Advance(c == '\\' ? 2 : 1);
    }
    r.Refill();
  }
  if (r.Peek() == '}') r.Advance(1);
}

}  // namespace

TAutoList& TRtfReader::LastListDef() {
  // The first definition is an empty list, so that list words met outside a definition have a
  // list to act on; no override selects it.
  if (ListDefs.empty()) ListDefs.emplace_back(CreateAutoList());
  return *ListDefs.back();
}

TListLevel& TRtfReader::CurrentListLevel() {
  if (Flags & rfListOverride) return OverrideLevels[Clamp(OverrideLevel, 0, 8)];
  TAutoList& list = LastListDef();
  return list.Levels[std::min<int32_t>(list.LevelsRead, 8)];
}

bool TRtfReader::ReadListDestination(const TRtfControlWord& w, const uint8_t* start) {
  switch (w.Index) {
    case kwListtable:
      ReadListTable();
      return true;
    case kwList:
      ReadList();
      return true;
    case kwListlevel:
      ReadListLevel();
      return true;
    case kwLeveltext:
      ReadLevelText();
      return true;
    case kwListpicture:
      ReadListPictures();
      return true;
    case kwListoverridetable:
      ReadListOverrideTable();
      return true;
    case kwListoverride:
      ReadListOverride();
      return true;
    case kwLfolevel:
      ReadOverrideLevel();
      return true;
    case kwPn:
      ReadOldNumbering();
      return true;
    case kwPntxtb:
      ReadStringDest(nullptr, &PnLevel.Strings[0]);
      return true;
    case kwPntxta:
      ReadStringDest(nullptr, &PnLevel.Strings[1]);
      return true;
    case kwLevelnumbers:
    case kwListtext:
    case kwPntext:
    case kwPnseclvl:
      // The level's number positions are found in its text; the numbers written out for readers
      // without lists are made again from the lists.
      Ctx.Pos = start;
      SkipGroup();
      return true;
    default:
      return false;
  }
}

void TRtfReader::ParseGroupInScratch() {
  TPar* const saved = CurPar();
  // Tab stops waiting for the paragraph are its own, not a level's.
  CommitParTabsAndBorders(saved->Format);
  std::unique_ptr<TPar> scratch(CreatePar(nullptr));
  scratch->Format = saved->Format;
  Ctx.CurPar = scratch.get();
  struct TRestore {
    TDocReadContext& Ctx;
    TPar* Scratch;
    TPar* Saved;
    // A paragraph end inside the group made a new document paragraph current: it stays so.
    ~TRestore() {
      if (Ctx.CurPar == Scratch) Ctx.CurPar = Saved;
    }
  } restore{Ctx, scratch.get(), saved};
  ParseGroupInPlace(true);
}

void TRtfReader::ReadListTable() {
  ParseGroupInScratch();
  Ctx.Flags |= rcfListsResolved;
}

void TRtfReader::ReadList() {
  LastListDef();
  if (ListDefs.size() + static_cast<size_t>(Doc->ListOfLists->Count) >= kMaxRtfLists) {
    // Still read, into the last definition, so that the group is consumed the same way.
    ParseGroupInPlace(false);
    return;
  }
  ListDefs.emplace_back(CreateAutoList());
  ParseGroupInPlace(false);
}

void TRtfReader::ReadListLevel() {
  TListLevel& level = CurrentListLevel();
  // The level's tab stops gather alone.
  CommitParTabsAndBorders(CurPar()->Format);
  ReadWordGroup(*this, [&](const TRtfControlWord& w) {
    const int32_t n = w.Parameter;
    switch (w.Index) {
      case kwLevelfollow:
        level.Follow = static_cast<uint8_t>(Clamp(n, 0, 2));
        break;
      case kwLeveljc:
        level.Alignment = static_cast<uint8_t>(Clamp(n, 0, 2));
        break;
      case kwLevellegal:
        level.Legal = static_cast<uint8_t>(RtfToggleValue(w));
        break;
      case kwLevelnorestart:
        level.NoRestart = static_cast<uint8_t>(RtfToggleValue(w));
        break;
      case kwLevelnfc:
        level.NumberStyle = n;
        break;
      case kwLevelstartat:
        level.Start = n;
        break;
      case kwLevelpicture:
        if (ListPicturesRead) {
          if (n >= 0 && static_cast<size_t>(n) < ListPictures.size())
            level.Picture = ListPictures[static_cast<size_t>(n)];
        } else {
          level.PictureIndex = n;
          level.PicturePending = 1;
        }
        break;
      default:
        if (IsListLevelWord(w.Index)) DispatchControlWord(w, level.CharFormat, level.ParFormat);
        break;
    }
  });
  CommitParTabsAndBorders(level.ParFormat);
  if (!(Flags & rfListOverride)) {
    // A tenth and later level definition all fill the last level.
    TAutoList& list = LastListDef();
    if (list.LevelsRead < 9) ++list.LevelsRead;
  }
}

void TRtfReader::ReadLevelText() {
  TListLevel& level = CurrentListLevel();
  WideString text;
  ReadGroupText(&text, nullptr, -1);
  if (!text.empty() && text.back() == u';') text.pop_back();
  // The first character is the text's length.
  if (!text.empty()) text.erase(0, 1);
  if (text.size() > 255) text.resize(255);
  level.NumberText = text;
  if (Peek() == '}') Advance(1);
}

void TRtfReader::ReadListPictures() {
  Flags |= rfListPictures;
  ParseGroupInScratch();
  Flags &= static_cast<uint16_t>(~rfListPictures);
  ListPicturesRead = true;
}

void TRtfReader::ReadListOverrideTable() {
  // Level formats inside overrides go to their records; anything they would add to the text
  // does not belong to it.
  ParseGroupInScratch();
}

void TRtfReader::ReadListOverride() {
  OverrideListId = kUndefined32;
  OverrideNumber = 0;
  for (TListLevel& l : OverrideLevels) {
    // Every value "not given", so that only what the override states replaces the definition's.
    l = TListLevel();
    l.Start = l.NumberStyle = kUndefined32;
    l.Alignment = l.Follow = l.NoRestart = 0xFF;
    l.NumberText.assign(1, u'\0');
  }
  OverrideLevel = 0;
  Flags = static_cast<uint16_t>((Flags & ~rfOverrideStartAt) | rfListOverride);
  ParseGroupInPlace(false);
  Flags &= static_cast<uint16_t>(~rfListOverride);

  TAutoList* def = ListDefById(OverrideListId);
  if (!def) return;
  // Overrides without their own start numbers share one document list.
  if (!(Flags & rfOverrideStartAt)) {
    const int32_t shared = IndexOfListById(Ctx, OverrideListId);
    if (shared >= 0) {
      TAutoList* list = Doc->ListOfLists->Get<TAutoList>(shared);
      EnsureList(list->Spare);
      list->Spare->Add(static_cast<TListItem>(OverrideNumber));
      AddListNumber(list, shared, OverrideNumber);
      return;
    }
  }
  if (ListDefs.size() + static_cast<size_t>(Doc->ListOfLists->Count) >= kMaxRtfLists) return;
  std::unique_ptr<TAutoList> clone(CloneAutoList(*def));
  EnsureList(clone->Spare);
  clone->Spare->Add(static_cast<TListItem>(OverrideNumber));
  clone->ListId = OverrideListId;
  for (int i = 0; i < clone->UsedLevelCount(); ++i) {
    const TListLevel& o = OverrideLevels[i];
    TListLevel& l = clone->Levels[i];
    if (o.Start != kUndefined32) l.Start = o.Start;
    if (o.NumberStyle != kUndefined32) l.NumberStyle = o.NumberStyle;
    if (o.Alignment != 0xFF) l.Alignment = o.Alignment;
    if (o.Follow != 0xFF) l.Follow = o.Follow;
    if (o.NoRestart != 0xFF) l.NoRestart = o.NoRestart;
    if (!(o.NumberText.size() == 1 && o.NumberText[0] == u'\0')) l.NumberText = o.NumberText;
    OverlayCharFormat(l.CharFormat, o.CharFormat);
    OverlayParFormat(l.ParFormat, o.ParFormat);
  }
  Doc->ListOfLists->Add(clone.get());
  AddListNumber(clone.release(), Doc->ListOfLists->Count - 1, OverrideNumber);
}

TAutoList* TRtfReader::ListDefById(int32_t listId) {
  // The initial empty list is never matched; of several with the id, the last one counts.
  const size_t n = ListDefs.size();
  if (n > 1 && ListDefs[n - 1]->ListId == listId) return ListDefs[n - 1].get();
  for (; ListDefsIndexed + 1 < n; ++ListDefsIndexed) {
    CountWork(TWork::ListLookupSteps);
    ListDefIndexById[ListDefs[ListDefsIndexed]->ListId] = ListDefsIndexed;
  }
  CountWork(TWork::ListLookupSteps);
  auto it = ListDefIndexById.find(listId);
  return it == ListDefIndexById.end() ? nullptr : ListDefs[it->second].get();
}

void TRtfReader::AddListNumber(TAutoList* list, int32_t index, int32_t number) {
  auto [it, added] = ListsByNumber.try_emplace(number, index, list);
  // The last list that holds the number is the one it selects.
  if (!added && it->second.first <= index) it->second = {index, list};
}

TAutoList* TRtfReader::ListOfNumber(int32_t number) const {
  auto it = ListsByNumber.find(number);
  return it == ListsByNumber.end() ? nullptr : it->second.second;
}

void TRtfReader::ReadOverrideLevel() {
  ParseGroupInPlace(false);
  if (OverrideLevel < 8) ++OverrideLevel;
}

void TRtfReader::ReadOldNumbering() {
  TParFormat& target = (Flags & rfStyleDef) && StyleDef ? StyleDef->ParFormat : CurPar()->Format;
  PnLevel = TListLevel();
  PnLevel.Start = 0;
  ReadWordGroup(*this, [&](const TRtfControlWord& w) {
    const int32_t n = w.Parameter;
    switch (w.Index) {
      case kwPnf:
        PnLevel.CharFormat.Set(caFont, FindFontEntry(n).FontRef);
        break;
      case kwPnlvl:
        target.Set(TParFormat::ListLevel, Clamp(n - 1, 0, 8));
        break;
      case kwPnlvlblt:
        PnLevel.NumberStyle = 23;
        target.Set(TParFormat::ListLevel, 0);
        break;
      case kwPnprev:
        PnLevel.ShowPrevious = static_cast<uint8_t>(RtfToggleValue(w));
        break;
      case kwPnstart:
        PnLevel.Start = n;
        break;
      default:
        break;
    }
  });

  const int32_t levelIndex = target.Get(TParFormat::ListLevel);
  if ((PnLevel.Strings[0].empty() && PnLevel.Strings[1].empty()) || levelIndex < 0 || levelIndex > 8) return;
  if (ListDefs.size() + static_cast<size_t>(Doc->ListOfLists->Count) >= kMaxRtfLists) return;
  PnLevel.ParFormat.Set(TParFormat::FirstIndent, CurPar()->Format.Get(TParFormat::FirstIndent));
  PnLevel.ParFormat.Set(TParFormat::LeftIndent, CurPar()->Format.Get(TParFormat::LeftIndent));
  // The bytes stand for themselves: the merging step builds the level's text again from them.
  for (const std::string& s : PnLevel.Strings)
    for (char b : s) PnLevel.NumberText.push_back(static_cast<char16_t>(static_cast<uint8_t>(b)));
  auto* list = CreateAutoList();
  list->SingleLevel = 1;
  list->Levels[levelIndex] = PnLevel;
  Doc->ListOfLists->Add(list);
  target.Set(TParFormat::List, static_cast<int32_t>(list->Handle));
}

bool TRtfReader::DispatchListWord(const TRtfControlWord& w, TParFormat& pf) {
  const int32_t n = w.Parameter;
  switch (w.Index) {
    case kwListid:
      if (Flags & rfListOverride)
        OverrideListId = n;
      else
        LastListDef().ListId = n;
      return true;
    case kwListsimple:
      LastListDef().SingleLevel = static_cast<uint8_t>(RtfToggleValue(w));
      return true;
    case kwListhybrid:
      LastListDef().SingleLevel = 0;
      return true;
    case kwListoverridestartat:
      Flags |= rfOverrideStartAt;
      return true;
    case kwLevelstartat:
      CurrentListLevel().Start = n;
      return true;
    case kwLs:
      if (Flags & rfStyleDef) {
        // The overrides usually follow the style sheet: the number waits for them.
        if (StyleDef)
          pf.Set(TParFormat::List, n > 0 ? static_cast<int32_t>(kRtfStyleListNumberTag | static_cast<uint32_t>(n)) : 0);
      } else if (Flags & rfListOverride) {
        OverrideNumber = std::max(n, 1);
      } else if (TAutoList* list = ListOfNumber(n)) {
        pf.Set(TParFormat::List, static_cast<int32_t>(list->Handle));
      }
      return true;
    case kwIlvl:
      pf.Set(TParFormat::ListLevel, Clamp(n, 0, 8));
      return true;
    default:
      return false;
  }
}

void TRtfReader::FinishLists() {
  auto resolve = [&](TStyleList* styles) {
    for (int32_t i = 0; styles && i < styles->Count; ++i) {
      TParFormat& pf = styles->StyleAt(i)->ParFormat;
      const uint32_t v = static_cast<uint32_t>(pf.Get(TParFormat::List));
      if (!(v & kRtfStyleListNumberTag) || v == static_cast<uint32_t>(kUndefined32)) continue;
      TAutoList* list = ListOfNumber(static_cast<int32_t>(v & ~kRtfStyleListNumberTag));
      pf.Set(TParFormat::List, list ? static_cast<int32_t>(list->Handle) : 0);
    }
  };
  resolve(Doc->Styles.get());
  resolve(Ctx.CharStyles.get());
}
