/*
 * Works out the effective format of a style from the styles it is based on, and keeps the list in
 * which styles refer to each other by index. A format is built from the root of the based-on chain
 * up: starting values first, then the own attributes of one style after another, and last the
 * parts that come from the style itself, such as its list. Because BasedOn and NextStyle are plain
 * indexes, code that moves, deletes or imports styles has to rewrite these links, renumber the
 * styles, drop the cached lookups and cut loops. The manager at the end builds the default styles,
 * from which a list lacking its first style is supplied, and matches styles to the built-in ones
 * by name.
 */
#include "document/Styles.h"
#include "document/StyleFormats.h"

#include "document/CommandLinks.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/Texts.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/WorkCount.h"

namespace {
constexpr int32_t U = kUndefined32;
}  // namespace

// ---------------------------------------------------------------------------------------------
// TStyle

TStyle::TStyle(TStyleList* list, const TStyle* source) : Owner(list) {
  // The style is not in the list yet, so the count is the index AddStyle will give it: a new style
  // is followed by itself until a source or a caller says otherwise.
  NextStyle = list ? list->Count : 0;
  ParFormat = UndefinedParFormat;
  CharFormat = UndefinedCharFormat;
  if (source) AssignFrom(*source);
}

// The links are copied as bare indexes, so they mean the same styles only when both lists have the
// same order; ImportStyles rewrites them for that reason. Owner, FileNumber and FileId are not
// carried over.
void TStyle::AssignFrom(const TStyle& s) {
  if (&s == this) return;
  BuiltinId = s.BuiltinId;
  BasedOn = s.BasedOn;
  NextStyle = s.NextStyle;
  Name = s.Name;
  DisplayName = s.DisplayName;
  Shortcut = s.Shortcut;
  // The style field names the style's own place, which the copy keeps.
  int32_t own = ParFormat.Get(TParFormat::Style);
  CharFormat = s.CharFormat;
  ParFormat = s.ParFormat;
  ParFormat.Set(TParFormat::Style, own);
}

bool TStyle::HasAutoList() const {
  // Looks at the style's own attribute and not at its bases. 0 says outright that there is no list
  // and U leaves it open; both count as having none.
  int32_t list = ParFormat.Get(TParFormat::List);
  return list != 0 && list != U;
}

namespace {

// Merges a style's indents into the result so far; a negative first-line indent is a hanging
// indent already contained in the left indent.
void MergeIndents(TParFormat& t, const TParFormat& s) {
  constexpr int FI = TParFormat::FirstIndent, LI = TParFormat::LeftIndent;
  bool sFI = s.Get(FI) != U, sLI = s.Get(LI) != U;
  bool tFI = t.Get(FI) != U, tLI = t.Get(LI) != U;
  // A style that sets both indents replaces them as a pair, since its left indent already contains
  // its own hanging indent.
  if (sFI && sLI) {
    t.Set(FI, s.Get(FI));
    t.Set(LI, s.Get(LI));
  } else if (!tFI && !tLI) {
    // Nothing to reconcile yet, so the values are taken as they are, and one left open stays open.
    t.Set(FI, s.Get(FI));
    t.Set(LI, s.Get(LI));
  } else if (sFI) {
    // The old hang is taken out of the left indent before the new one goes in. With left 720 and
    // first -360, a style setting first to -240 gives 720 - 360 = 360, then 360 + 240 = 600; one
    // setting first to 200 leaves the left indent at 360.
    if (tLI && tFI && t.Get(FI) < 0) t.Set(LI, t.Get(LI) + t.Get(FI));
    t.Set(FI, s.Get(FI));
    if (t.Get(LI) != U && t.Get(FI) < 0) t.Set(LI, t.Get(LI) - t.Get(FI));
  } else if (sLI) {
    t.Set(LI, s.Get(LI));
    // A left indent set alone is widened by the hang already in force: 1000 over a first indent of
    // -360 becomes 1360.
    if (tFI && t.Get(FI) < 0) t.Set(LI, t.Get(LI) - t.Get(FI));
  }
}

}  // namespace

namespace {

// The formats a chain starts from: the defaults, or nothing defined with sfUndefinedBase.
void StartFormats(TCharFormat& cf, TParFormat& pf, int flags) {
  cf = (flags & sfUndefinedBase) ? UndefinedCharFormat : DefaultCharFormat;
  pf = UndefinedParFormat;
  if (!(flags & sfUndefinedBase)) {
    pf = DefaultParFormat;
    pf.Set(TParFormat::WidowControl, 0);
    // These two stay open even with the defaults, so the result has them only if a style of the
    // chain sets them.
    pf.Set(TParFormat::InTable, U);
    pf.Set(TParFormat::Collapsed, U);
  }
}

// Lays a style's own attributes over the formats of the styles it is based on.
void OverlayStyle(TCharFormat& cf, TParFormat& pf, const TStyle& s) {
  OverlayCharFormat(cf, s.CharFormat);
  // The loop does not reach attributes numbered below LineSpacing. The indents go through
  // MergeIndents, because a hanging first line and the left indent depend on each other and cannot
  // simply be overwritten one by one.
  for (int i = TParFormat::LineSpacing; i < kParAttrCount; ++i)
    if (!IsParAttrUndefined(s.ParFormat, i)) CopyParAttr(pf, i, s.ParFormat);
  MergeIndents(pf, s.ParFormat);
}

// The formats of the style's whole chain laid one over the other, from its root to the style.
void OverlayChain(const TStyle& style, int32_t index, TCharFormat& cf, TParFormat& pf, int flags) {
  // Runs from the style to its nearest base and on to the root, and is laid over in reverse so
  // that the style nearest to the end result wins. A style without an owner has no list to find
  // bases in and stands alone.
  std::vector<const TStyle*> chain{&style};
  if (style.Owner) {
    TList bases;
    style.Owner->GetBasedOnChain(index, bases);
    for (int32_t i = 0; i < bases.Count; ++i)
      if (TStyle* s = style.Owner->StyleAt(static_cast<int32_t>(bases[i]))) chain.push_back(s);
  }
  StartFormats(cf, pf, flags);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) OverlayStyle(cf, pf, **it);
}

// What belongs to the style itself once its chain is laid over: outline level, list, the list
// level's indents and the defaults the flags ask for.
void FinishFormats(const TStyle& style, TCharFormat& cf, TParFormat& pf, int flags) {
  // The outline level and the list replace whatever the chain gave, so a style based on one with a
  // list does not take over that list.
  CopyParAttr(pf, TParFormat::OutlineLevel, style.ParFormat);
  CopyParAttr(pf, TParFormat::List, style.ParFormat);
  int32_t listHandle = pf.Get(TParFormat::List);
  bool hasList = listHandle != 0 && listHandle != U;
  if ((flags & sfListIndents) && hasList) {
    // If the handle leads to no list, the indents merged from the chain stay.
    if (TAutoList* list = HandleTo<TAutoList>(static_cast<THandle32>(listHandle))) {
      const TParFormat& level = list->Level(ListLevelOfFormat(*list, style.ParFormat)).ParFormat;
      // A level that leaves an indent open keeps the style's.
      if (!IsParAttrUndefined(level, TParFormat::FirstIndent)) CopyParAttr(pf, TParFormat::FirstIndent, level);
      if (!IsParAttrUndefined(level, TParFormat::LeftIndent)) CopyParAttr(pf, TParFormat::LeftIndent, level);
    }
  }
  if (!(flags & sfUndefinedBase)) {
    // 9 lies just past the levels 0 to 8 that the headings get.
    if (pf.Get(TParFormat::OutlineLevel) == U) pf.Set(TParFormat::OutlineLevel, 9);
    // A list level means nothing without a list. The default headings carry ListLevel values but
    // no list, and this keeps those values out of their effective formats.
    if (!hasList) pf.Set(TParFormat::ListLevel, 0);
  } else if (!hasList) {
    pf.Set(TParFormat::ListLevel, U);
  }
  // Left open unless asked for, so that the result does not state a language for the text it is
  // applied to.
  if (!(flags & sfKeepLanguage)) cf.Language = U;
}

}  // namespace

void TStyle::GetFormats(TCharFormat* cfOut, TParFormat* pfOut, int flags) const {
  int32_t index = -1;
  if (Owner) {
    // A style's paragraph format holds its index; the search is for a list not renumbered yet.
    index = ParFormat.Get(TParFormat::Style);
    if (Owner->StyleAt(index) != this) index = Owner->IndexOf(this);
  }
  // Built in locals and copied out at the end, so either output may be null.
  TCharFormat cf;
  TParFormat pf;
  OverlayChain(*this, index, cf, pf, flags);
  FinishFormats(*this, cf, pf, flags);
  if (cfOut) *cfOut = cf;
  if (pfOut) *pfOut = pf;
}

void GetAllStyleFormats(const TStyleList& styles, std::vector<TCharFormat>& cfs, std::vector<TParFormat>& pfs,
                        int flags) {
  const int32_t n = styles.Count;
  cfs.assign(static_cast<size_t>(n), UndefinedCharFormat);
  pfs.assign(static_cast<size_t>(n), UndefinedParFormat);
  // Each style's chain laid over is its base's with the style's own on top: every style is laid
  // over once, its base first. 0: not yet, 1: on the current walk, 2: laid over.
  std::vector<uint8_t> state(static_cast<size_t>(n), 0);
  std::vector<int32_t> walk;
  // Walks from each style towards its root until it meets one already laid over, then works back.
  // If 1 is based on 2 and 2 on 0, style 0 is done first; the walk from 1 then stacks 1 and 2, and
  // popping gives 2 before 1, so each finds its base ready.
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i; j >= 0 && j < n && state[j] == 0; j = styles.StyleAt(j)->BasedOn) {
      state[j] = 1;
      walk.push_back(j);
    }
    while (!walk.empty()) {
      const int32_t j = walk.back();
      walk.pop_back();
      const TStyle& style = *styles.StyleAt(j);
      const int32_t base = style.BasedOn;
      // The base's entry is still unfinished here, holding just the laid-over chain, which is what
      // a derived style has to start from.
      if (base >= 0 && base < n && state[base] == 2) {
        cfs[j] = cfs[base];
        pfs[j] = pfs[base];
        OverlayStyle(cfs[j], pfs[j], style);
        CountWork(TWork::StyleChainSteps);
      } else if (base >= 0 && base < n && state[base] == 1) {
        // A loop in the links (the list breaks them when it changes): the style's own walk
        // decides where its chain stops.
        OverlayChain(style, j, cfs[j], pfs[j], flags);
      } else {
        // No base, or a link that points outside the list: the style is a root and starts from the
        // same formats as a single chain does.
        StartFormats(cfs[j], pfs[j], flags);
        OverlayStyle(cfs[j], pfs[j], style);
        CountWork(TWork::StyleChainSteps);
      }
      state[j] = 2;
    }
  }
  // Finishing has to wait until every chain is laid over. Done earlier, a base's list indents,
  // outline level and cleared language would be copied into the styles based on it.
  for (int32_t i = 0; i < n; ++i) FinishFormats(*styles.StyleAt(i), cfs[i], pfs[i], flags);
}

namespace {
// While this is null, Describe has no text for the attributes and gives just the base and the
// shortcut.
TDescribeFormatHook describeFormatHook = nullptr;
}  // namespace

void SetDescribeFormatHook(TDescribeFormatHook hook) { describeFormatHook = hook; }

WideString TStyle::Describe(bool withBase) const {
  TStyle* base = Owner ? Owner->StyleAt(BasedOn) : nullptr;
  // No-break text (8); a full description of a style on no base names the default font and size (1).
  const int options = 8 | (withBase && !base ? 1 : 0);
  WideString s = describeFormatHook ? describeFormatHook(&CharFormat, &ParFormat, u"; ", options) : WideString();
  if (withBase && base) s += u" + " + base->DisplayName;
  if (Shortcut) s += u"\r\n" + FormatW(Utf8ToWide(TextHotKey()), {HotKeyToText(Shortcut)});
  return s;
}

// ---------------------------------------------------------------------------------------------
// TStyleList

TStyleList::~TStyleList() { FreeObjects(); }

// Both lookups are built on first use and hold style indexes, so any change to the order or number
// of styles must drop them. The next search builds them again.
void TStyleList::InvalidateIndexes() {
  numberIndex_.reset();
  idIndex_.reset();
}

// The Style attribute of each style's paragraph format must equal its index: GetFormats uses it to
// find the style's place without a search.
void TStyleList::RenumberStyles() {
  for (int32_t i = 0; i < Count; ++i) {
    StyleAt(i)->ParFormat.Set(TParFormat::Style, i);
    StyleAt(i)->Owner = this;
  }
}

void TStyleList::MoveStyleToFront(int32_t index) {
  if (index <= 0 || index >= Count) return;
  // Maps an old index to the new one. With index 3, 3 becomes 0, 0 to 2 become 1 to 3, and 4 and
  // above stay, as does -1 for no base.
  auto moved = [index](int32_t i) { return i == index ? 0 : (i >= 0 && i < index ? i + 1 : i); };
  for (int32_t i = 0; i < Count; ++i) {
    TStyle* s = StyleAt(i);
    s->BasedOn = moved(s->BasedOn);
    s->NextStyle = moved(s->NextStyle);
  }
  // The item is held while it is out of the list; the style object itself must survive the move,
  // hence Delete and not DeleteAndFree.
  const TListItem item = Items[index];
  Delete(index);
  Insert(0, item);
  RenumberStyles();
  InvalidateIndexes();
}

int32_t TStyleList::AddStyle(TStyle* style) {
  // From here on the list owns the style and frees it with the others.
  style->Owner = this;
  Add(style);
  style->ParFormat.Set(TParFormat::Style, Count - 1);
  InvalidateIndexes();
  return Count - 1;
}

TStyle* TStyleList::AddNewStyle(const TStyle* source) {
  auto* s = new TStyle(this, source);
  AddStyle(s);
  return s;
}

void TStyleList::Assign(const TStyleList& source) {
  // Assigning a list to itself would free the styles before they could be copied.
  if (&source == this) return;
  FreeObjects();
  for (int32_t i = 0; i < source.Count; ++i) {
    TStyle* s = AddNewStyle(source.StyleAt(i));
    // AssignFrom leaves out the file's number and id, so they are copied here. The links need no
    // change, as the copies keep the order of the source.
    s->FileNumber = source.StyleAt(i)->FileNumber;
    s->FileId = source.StyleAt(i)->FileId;
  }
  BreakCycles();
}

void TStyleList::DeleteStyle(int32_t d) {
  if (d < 0 || d >= Count) return;
  // Styles based on the deleted one move to its base. The links are rewritten in the numbering
  // after the deletion: deleting 2, which is based on 5, gives its derived styles base 4. A style
  // based on itself hands on no base.
  int32_t newBase = StyleAt(d)->BasedOn;
  if (newBase == d) newBase = -1;
  if (newBase > d) --newBase;
  for (int32_t i = 0; i < Count; ++i) {
    if (i == d) continue;
    TStyle* s = StyleAt(i);
    int32_t newIndex = i > d ? i - 1 : i;
    if (s->BasedOn == d)
      s->BasedOn = newBase;
    else if (s->BasedOn > d)
      --s->BasedOn;
    // A style that was followed by the deleted one is now followed by itself, under its new index.
    if (s->NextStyle == d)
      s->NextStyle = newIndex;
    else if (s->NextStyle > d)
      --s->NextStyle;
  }
  DeleteAndFree(d);
  RenumberStyles();
  InvalidateIndexes();
  BreakCycles();
}

void TStyleList::BreakCycles() {
  for (int32_t i = 0; i < Count; ++i) {
    TStyle* s = StyleAt(i);
    // Brings links into range first, because the walk below uses them as indexes without checking.
    // No base is -1, while a missing next style becomes the style itself.
    if (s->BasedOn < -1 || s->BasedOn >= Count || s->BasedOn == i) s->BasedOn = -1;
    if (s->NextStyle < 0 || s->NextStyle >= Count) s->NextStyle = i;
  }
  // Walk each chain; a style met twice closes a loop, which is cut at the link that closes it.
  std::vector<int32_t> seen(static_cast<size_t>(Count), -1);
  // seen holds the start of the walk that reached a style, which tells a loop in this walk from a
  // join with an earlier one. With 0 based on 1, 1 on 2 and 2 on 1, the walk from 0 comes back to
  // 1; the link from 2 to 1 is cut, leaving 0, 1, 2 as a plain chain.
  for (int32_t i = 0; i < Count; ++i) {
    int32_t cur = i;
    while (cur >= 0) {
      if (seen[cur] == i) {
        // cur is on the loop reached from i: cut the link into cur from the loop's last style.
        int32_t prev = cur;
        while (StyleAt(prev)->BasedOn != cur) prev = StyleAt(prev)->BasedOn;
        StyleAt(prev)->BasedOn = -1;
        break;
      }
      if (seen[cur] >= 0) break;  // joins a chain checked already
      seen[cur] = i;
      cur = StyleAt(cur)->BasedOn;
    }
  }
}

void TStyleList::EnsureDefaultStyle() {
  BreakCycles();
  TStyleManager* manager = StyleManager();
  if (Count > 0 && StyleAt(0)->Name == u"Normal") {
    manager->IdentifyBuiltinStyles(*this);
    return;
  }
  TImportStylesInfo info;
  info.Source = manager->DefaultStyles.get();
  // Index 0 of the defaults is "Normal", the first style the TStyleManager constructor adds.
  info.Remaining.Add(static_cast<TListItem>(0));
  ImportStyles(info, nullptr, false);
}

bool TStyleList::ImportStyles(TImportStylesInfo& info, TList* changed, bool workOnCopy) {
  if (!info.Source) return false;
  const TStyleList& src = *info.Source;
  std::unique_ptr<TStyleList> copy;
  // Questions may be asked and cancelled halfway, so the work is done on a copy and this list
  // stays untouched until the end.
  if (workOnCopy) {
    copy = std::make_unique<TStyleList>();
    copy->Assign(*this);
  }
  TStyleList& work = workOnCopy ? *copy : *this;
  bool asking = workOnCopy;
  // Without this bit a style whose name exists already is kept, and the imported links lead to the
  // existing one.
  bool replacing = info.Flags & 1;
  bool cancelled = false, noToAll = false, yesToAll = false;
  std::vector<bool> handled;

  auto markHandled = [&](int32_t d) {
    if (static_cast<int32_t>(handled.size()) <= d) handled.resize(static_cast<size_t>(d) + 1, false);
    bool was = handled[d];
    handled[d] = true;
    return was;
  };

  std::function<int32_t(int32_t, bool)> importOne = [&](int32_t s, bool dependency) -> int32_t {
    // A style pulled in through a link stays in the queue, so if it was also chosen it still gets
    // its own turn.
    if (!dependency) info.Remaining.Remove(static_cast<TListItem>(s));
    const TStyle* from = src.StyleAt(s);
    if (!from) return 0;
    // Links in the source are indexes of the source list. Each is followed by importing its
    // target, or finding it by name, and storing the index it has in the working list. The values
    // are reset first so that no source index remains where a link cannot be followed.
    auto importLinks = [&](TStyle* to, int32_t toIndex) {
      to->BasedOn = -1;
      to->NextStyle = toIndex;
      if (from->BasedOn >= 0 && from->BasedOn != s && src.StyleAt(from->BasedOn)) {
        int32_t b = importOne(from->BasedOn, true);
        work.StyleAt(toIndex)->BasedOn = b;
      }
      if (!cancelled && from->NextStyle >= 0 && from->NextStyle != s && src.StyleAt(from->NextStyle)) {
        int32_t n = importOne(from->NextStyle, true);
        work.StyleAt(toIndex)->NextStyle = n;
      }
    };
    int32_t d = work.IndexOfStyleName(from->Name);
    if (d < 0) {
      // The style is in the list before its links are followed. If they lead back to it, the
      // search by name finds it and the recursion ends.
      TStyle* to = work.AddNewStyle(from);
      int32_t index = work.Count - 1;
      info.Imported.Add(static_cast<TListItem>(index));
      importLinks(to, index);
      return index;
    }
    // Only a style taken from the queue may replace an existing one; one reached through a link
    // leaves it alone. A style already decided on is not asked about again.
    if (replacing && !noToAll && !dependency && !(handled.size() > static_cast<size_t>(d) && handled[d])) {
      markHandled(d);
      if (asking && !yesToAll) {
        std::string text = Format(TextReplaceStyle(), {TFormatArg(WideToUtf8(from->Name))});
        switch (ShowMessageDlg(text, mkConfirmation, mbYes | mbNo | mbCancel | mbNoToAll | mbYesToAll)) {
          case mrCancel:
            cancelled = true;
            return d;
          case mrNoToAll:
            noToAll = true;
            return d;
          case mrYesToAll:
            yesToAll = true;
            break;
          case mrYes:
            break;
          default:
            return d;  // No, or a box closed without an answer
        }
      }
      TStyle* to = work.StyleAt(d);
      to->AssignFrom(*from);
      info.Imported.Add(static_cast<TListItem>(d));
      importLinks(to, d);
      return d;
    }
    return d;
  };

  while (info.Remaining.Count > 0 && !cancelled) importOne(static_cast<int32_t>(info.Remaining[0]), false);

  if (cancelled && workOnCopy) return false;
  if (!cancelled && info.Imported.Count > 0) {
    if (workOnCopy) {
      // The copy began in the same order and only grew, so its indexes hold here too. Existing
      // style objects are filled in place rather than replaced, which keeps pointers to them good.
      for (int32_t i = 0; i < work.Count; ++i) {
        if (i < Count)
          StyleAt(i)->AssignFrom(*work.StyleAt(i));
        else
          AddNewStyle(work.StyleAt(i));
      }
    }
    // Imported names a style before those its links pulled in. Going backwards passes the
    // pulled-in ones on first.
    if (changed)
      for (int32_t i = info.Imported.Count - 1; i >= 0; --i) changed->Add(info.Imported[i]);
  }
  if (!cancelled) {
    // Identifying may rewrite names to the built-in ones and so create duplicates; NormalizeNames
    // has to come after it to resolve them.
    StyleManager()->IdentifyBuiltinStyles(*this);
    NormalizeNames();
  }
  RenumberStyles();
  BreakCycles();
  InvalidateIndexes();
  return !cancelled && info.Imported.Count > 0;
}

int32_t TStyleList::IndexOfShortcut(uint32_t key) const {
  // The last style with the key wins. As 0 stands for no shortcut, a search for 0 finds a style
  // that has none.
  for (int32_t i = Count - 1; i >= 0; --i)
    if (StyleAt(i)->Shortcut == key) return i;
  return -1;
}

int32_t TStyleList::IndexOfBuiltinId(int32_t id) const {
  for (int32_t i = Count - 1; i >= 0; --i)
    if (StyleAt(i)->BuiltinId == id) return i;
  return -1;
}

int32_t TStyleList::FindByNumber(int32_t fileNumber) {
  if (!numberIndex_) {
    // Pairs of (file number, index) packed into one sortable item.
    numberIndex_ = std::make_unique<TList>();
    // The file number goes in the upper half and the index in the lower, so number 5 at index 3
    // sorts by 5 first and by 3 among equals. The search compares the upper half and returns the
    // lower.
    for (int32_t i = 0; i < Count; ++i)
      numberIndex_->Add(
          static_cast<TListItem>((static_cast<int64_t>(StyleAt(i)->FileNumber) << 32) | static_cast<uint32_t>(i)));
    numberIndex_->SortInts();
  }
  int32_t lo = 0, hi = numberIndex_->Count - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    int64_t item = (*numberIndex_)[mid];
    int32_t n = static_cast<int32_t>(item >> 32);
    if (n < fileNumber)
      lo = mid + 1;
    else if (n > fileNumber)
      hi = mid - 1;
    else
      return static_cast<int32_t>(static_cast<uint32_t>(item));
  }
  // An unknown number falls back to the first style, unlike FindByFileId, which reports -1.
  return 0;
}

int32_t TStyleList::FindByFileId(const std::string& id) {
  if (!idIndex_) {
    idIndex_ = std::make_unique<TStringList>();
    // The settings must be in place before the ids are added. File ids are told apart by case, and
    // of styles with the same id the first one keeps it.
    idIndex_->SetCaseSensitive(true);
    idIndex_->SetSorted(true);
    idIndex_->Duplicates = dupIgnore;
    for (int32_t i = 0; i < Count; ++i)
      if (!StyleAt(i)->FileId.empty()) idIndex_->AddObject(AsciiToWide(StyleAt(i)->FileId), i);
  }
  int index;
  if (idIndex_->Find(AsciiToWide(id), index)) return static_cast<int32_t>(idIndex_->GetObject(index));
  return -1;
}

int32_t TStyleList::IndexOfName(const WideString& name) const {
  // A style's own name goes before display names, so a style called X is found even if a later one
  // is displayed as X.
  int32_t i = IndexOfStyleName(name);
  return i >= 0 ? i : IndexOfDisplayName(name);
}

int32_t TStyleList::IndexOfStyleName(const WideString& name) const {
  for (int32_t i = Count - 1; i >= 0; --i)
    if (SameTextW(StyleAt(i)->Name, name)) return i;
  return -1;
}

int32_t TStyleList::IndexOfDisplayName(const WideString& name) const {
  for (int32_t i = Count - 1; i >= 0; --i)
    if (SameTextW(StyleAt(i)->DisplayName, name)) return i;
  return -1;
}

void TStyleList::GetBasedOnChain(int32_t index, TList& out) const {
  out.Clear();
  // The result runs from the nearest base to the root and leaves out the style itself, even when
  // the links lead back to it.
  TStyle* s = StyleAt(index);
  // Bounded by the count, so that a loop in the links (should one be made after loading) ends.
  for (int32_t steps = 0; s && s->BasedOn >= 0 && steps < Count; ++steps) {
    if (s->BasedOn == index) break;
    out.Add(static_cast<TListItem>(s->BasedOn));
    CountWork(TWork::StyleChainSteps);
    s = StyleAt(s->BasedOn);
  }
  // Only a walk that reached the bound met a style twice: it ends before the first repeat.
  if (out.Count < Count) return;
  std::vector<bool> seen(static_cast<size_t>(Count), false);
  // With 0 based on 1, 1 on 2 and 2 on 1, the walk from 0 collects 1, 2, 1 and reaches the bound
  // of three; cutting at the second 1 leaves 1, 2.
  for (int32_t i = 0; i < out.Count; ++i) {
    const auto at = static_cast<size_t>(out[i]);
    if (at >= seen.size()) break;
    if (seen[at]) {
      out.SetCount(i);
      break;
    }
    seen[at] = true;
  }
}

TList* TStyleList::GetDerivedStyles(int32_t index, bool recursive) const {
  // The caller has to free the list.
  TList* result = CreateList();
  for (int32_t i = 0; i < Count; ++i)
    if (i != index && StyleAt(i)->BasedOn == index) result->Add(static_cast<TListItem>(i));
  if (recursive) {
    // The list grows while it is read, so styles found late are searched for their own derived
    // styles in turn. Skipping those already in it ends the search even if the links form a loop.
    for (int32_t k = 0; k < result->Count; ++k)
      for (int32_t i = 0; i < Count; ++i)
        if (i != index && StyleAt(i)->BasedOn == result->Items[k] && !result->Contains(i))
          result->Add(static_cast<TListItem>(i));
  }
  return result;
}

bool TStyleList::CanBeBasedOn(int32_t style, int32_t base) const {
  if (base == style) return false;
  TStyle* s = StyleAt(style);
  // The present base is refused as well, so the answer is whether the style could be given this as
  // a new base.
  if (s && s->BasedOn == base) return false;
  // A base that is itself derived from the style would close a loop.
  std::unique_ptr<TList> derived(GetDerivedStyles(style, true));
  return !derived->Contains(base);
}

int32_t TStyleList::IndexOfListStyle(int32_t list, int32_t level) const {
  for (int32_t i = Count - 1; i >= 0; --i) {
    const TParFormat& pf = StyleAt(i)->ParFormat;
    if (pf.Get(TParFormat::List) == list && pf.Get(TParFormat::ListLevel) == level) return i;
  }
  return -1;
}

void TStyleList::FillNames(TStringList& list) const {
  list.Clear();
  // The index goes along as the object, which leads back to the style from an entry.
  for (int32_t i = Count - 1; i >= 0; --i) list.AddObject(StyleAt(i)->DisplayName, i);
}

bool TStyleList::ParseTocStyles(const WideString& text, TList& levels) const {
  // One entry per style, 0 meaning not used; they are cleared before the text is read, so a failed
  // parse leaves zeros.
  levels.SetCount(Count);
  for (int32_t i = 0; i < Count; ++i) levels[i] = 0;
  std::vector<WideString> items;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(u',', start);
    items.push_back(
        TrimW(WideStringView(text).substr(start, comma == WideString::npos ? WideString::npos : comma - start)));
    if (comma == WideString::npos) break;
    start = comma + 1;
  }
  if (text.empty()) items.clear();
  // The text is name and level in turn, as in "Title,1,Quote,2"; an odd number of items cannot be
  // paired and fails as a whole, while a bad pair further down is just skipped.
  if (items.empty() || items.size() % 2 != 0) return false;
  bool any = false;
  // Pairs are read from last to first, so for a style named twice the first pair decides:
  // "Title,1,Title,3" ends with level 1.
  for (size_t k = items.size(); k >= 2; k -= 2) {
    int32_t level = StrToIntDefW(items[k - 1], 0);
    if (level < 1 || level > 9) continue;
    int32_t index = IndexOfName(items[k - 2]);
    if (index < 0) continue;
    int32_t id = StyleAt(index)->BuiltinId;
    // Ids 19 to 27 are those of the nine names the TStyleManager constructor takes from
    // BuiltinStyleNames[18 + n].
    if ((id >= 19 && id <= 27) || id == 91) continue;
    levels[index] = level;
    any = true;
  }
  return any;
}

namespace {
WideString NumberedStyleName(int32_t n) { return FormatW(Utf8ToWide(TextStyleNumber()), {n}); }
}  // namespace

WideString TStyleList::MakeUniqueName() const {
  for (int32_t n = 1;; ++n) {
    WideString name = NumberedStyleName(n);
    // Checks display names too, and takes the lowest free number: with 1 and 3 in use the answer
    // is 2.
    if (IndexOfName(name) < 0) return name;
  }
}

void TStyleList::NormalizeNames() {
  // Folded names: those of every style (name or display name), which a made name avoids, and
  // those of the styles before the current one, which the current one's name must not repeat.
  std::unordered_set<WideString> taken, earlier;
  std::unordered_set<uint32_t> keys;
  for (int32_t i = 0; i < Count; ++i) {
    taken.insert(FoldCaseW(StyleAt(i)->Name));
    taken.insert(FoldCaseW(StyleAt(i)->DisplayName));
  }
  CountWork(TWork::StyleNameSteps, static_cast<uint64_t>(Count));
  int32_t next = 1;  // made names only add to the taken ones, so the search goes on from here
  for (int32_t i = 0; i < Count; ++i) {
    TStyle* s = StyleAt(i);
    CountWork(TWork::StyleNameSteps);
    // The insertion also records the name, so the first style to use it keeps it and a later one,
    // equal apart from case, is renamed.
    if (s->Name.empty() || !earlier.insert(FoldCaseW(s->Name)).second) {
      WideString folded;
      do {
        s->Name = NumberedStyleName(next++);
        folded = FoldCaseW(s->Name);
        CountWork(TWork::StyleNameSteps);
      } while (taken.count(folded));
      taken.insert(folded);
      earlier.insert(folded);
      s->DisplayName = s->Name;
      // Under a made name the style no longer counts as a built-in one.
      s->BuiltinId = -1;
    }
    // The first style with a shortcut keeps it; later ones lose theirs.
    if (s->Shortcut && !keys.insert(s->Shortcut).second) s->Shortcut = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// TStyleManager

void TStyleManager::IdentifyBuiltinStyles(TStyleList& list) const {
  if (Suspended) return;
  for (int32_t i = 0; i < list.Count; ++i) {
    TStyle* s = list.StyleAt(i);
    int32_t found = -1;
    // Display names are tried before the internal ones, and the first match ends both searches.
    for (int32_t id = 0; id < kBuiltinStyleCount && found < 0; ++id)
      if (SameTextW(BuiltinStyleDisplayName(id), s->Name)) found = id;
    for (int32_t id = 0; id < kBuiltinStyleCount && found < 0; ++id)
      if (SameTextW(BuiltinStyleNames[id], s->Name)) found = id;
    if (found >= 0) {
      s->BuiltinId = found;
      // Whichever name matched, the style leaves with the internal name and its display name, so
      // later searches by name find it under one spelling.
      s->Name = BuiltinStyleNames[found];
      s->DisplayName = BuiltinStyleDisplayName(found);
      // Ids 1 to 9 are the headings, with outline levels 0 to 8: id 3 gets level 2.
      if (found >= 1 && found <= 9) s->ParFormat.Set(TParFormat::OutlineLevel, found - 1);
    } else {
      s->BuiltinId = -1;
      s->DisplayName = s->Name;
    }
  }
}

TStyleManager::TStyleManager() : DefaultStyles(std::make_unique<TStyleList>()) {
  TStyleList& l = *DefaultStyles;
  auto add = [&](const char16_t* name, int32_t basedOn) {
    TStyle* s = l.AddNewStyle();
    s->Name = name;
    s->BasedOn = basedOn;
    return s;
  };
  // Has to be added first: the styles below refer to it as base 0, and EnsureDefaultStyle imports
  // index 0.
  TStyle* normal = add(u"Normal", -1);
  normal->CharFormat.Font = FontHandle(ArialFont);
  normal->CharFormat.Size = 20;
  for (int n = 1; n <= 9; ++n) {
    TStyle* s = add(BuiltinStyleNames[n], 0);
    s->NextStyle = 0;
    s->ParFormat.Set(TParFormat::OutlineLevel, n - 1);
    s->ParFormat.Set(TParFormat::ListLevel, n - 1);
  }
  add(u"Header", 0);
  add(u"Footer", 0);
  TStyle* tocTitle = add(u"TOC Title", -1);
  tocTitle->CharFormat.Size = 24;
  tocTitle->CharFormat.Bold = 1;
  tocTitle->ParFormat.Set(TParFormat::Alignment, 1);
  tocTitle->ParFormat.Set(TParFormat::KeepWithNext, 1);
  tocTitle->ParFormat.Set(TParFormat::SpaceBefore, 120);
  for (int n = 1; n <= 9; ++n) add(BuiltinStyleNames[18 + n], -1)->ParFormat.Set(TParFormat::LeftIndent, (n - 1) * 240);
  // The left indent contains the hang of 240: for n = 1 the first line starts at 240 and the rest
  // at 480, and each further n moves both by 240.
  for (int n = 1; n <= 9; ++n) {
    TStyle* s = add(BuiltinStyleNames[9 + n], 0);
    s->ParFormat.Set(TParFormat::LeftIndent, (n + 1) * 240);
    s->ParFormat.Set(TParFormat::FirstIndent, -240);
    s->ParFormat.Set(TParFormat::WidowControl, 1);
  }
  TStyle* indexHeading = add(u"Index Heading", 0);
  indexHeading->ParFormat.Set(TParFormat::Alignment, 1);
  indexHeading->ParFormat.Set(TParFormat::SpaceBefore, 144);
  indexHeading->ParFormat.Set(TParFormat::SpaceAfter, 72);
  indexHeading->ParFormat.Set(TParFormat::KeepWithNext, 1);
  indexHeading->CharFormat.Bold = 1;
  add(u"Footnote Text", 0)->CharFormat.Size = 20;
  add(u"Endnote Text", 0)->CharFormat.Size = 20;
  // The names were set after the styles were made, so the ids and display names are filled in
  // here.
  IdentifyBuiltinStyles(l);
}
