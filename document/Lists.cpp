// Automatic lists: the list and level records, the document's lists, and numbering: counting the
// items of every list through the document and building each numbered paragraph's label.
#include "document/Lists.h"

#include <algorithm>
#include <cstring>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/NumberWords.h"
#include "document/Operations.h"
#include "document/Words.h"
#include "foundation/CharSets.h"
#include "foundation/Paths.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"

// Keeps multi-level list definitions and turns them into visible labels on document paragraphs. A
// numbering pass walks the paragraphs in order, derives each number from the list's earlier items,
// expands the level's text template and stores the result in a label paragraph attached to the
// item. Paragraphs refer to their list by a handle in their format, so list objects are updated in
// place instead of being replaced. Changed definitions set dsRenumberLists, which stays set until
// a full pass clears it. This flag is raised when a pass rebuilds or empties a label; the pass
// never lowers it.
bool ListLabelsChanged = false;

namespace {

// The range test comes before the narrowing cast, since 278 would otherwise wrap to 22 and be
// taken for that style.
bool IsBulletStyle(int32_t style) { return style >= 0 && style <= 255 && IsBulletNumberStyle(static_cast<uint8_t>(style)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

TAutoList::TAutoList() : Spare(AcquireList()), Numbered(AcquireList()) {}

TAutoList::~TAutoList() {
  ReleaseList(Spare);
  ReleaseList(Numbered);
}

// Copies the definition only. Spare, Numbered and NumberedCount stay with the target, so its
// counting state still describes its own paragraphs until the next pass.
void TAutoList::Assign(const TAutoList& source) {
  if (&source == this) return;
  SingleLevel = source.SingleLevel;
  for (int i = 0; i < 9; ++i) Levels[i] = source.Levels[i];
}

void TAutoList::AssignMapped(const TAutoList& source, TDoc* target) {
  Assign(source);
  if (!target) return;
  // The copied level still points at the source's picture, so each used level gets a copy made
  // through the target. With a null target the pointers stay shared.
  for (int i = 0; i < UsedLevelCount(); ++i)
    if (Levels[i].Picture) Levels[i].Picture = target->CopyShape(Levels[i].Picture);
}

// Flag 2 compares just the number styles and takes precedence; flag 1 ignores differing start
// values but compares the rest. SingleLevel has to match first, which lets one list's used levels
// index both.
bool TAutoList::SameAs(const TAutoList& other, uint8_t flags) const {
  if (SingleLevel != other.SingleLevel) return false;
  for (int i = UsedLevelCount() - 1; i >= 0; --i) {
    const TListLevel& a = Levels[i];
    const TListLevel& b = other.Levels[i];
    if (a.NumberStyle != b.NumberStyle) return false;
    if (flags & 2) continue;
    if (!(flags & 1) && a.Start != b.Start) return false;
    if (memcmp(&a.CharFormat, &b.CharFormat, sizeof a.CharFormat) != 0 || !(a.ParFormat == b.ParFormat)) return false;
    if (a.Alignment != b.Alignment || a.Follow != b.Follow || a.NoRestart != b.NoRestart || a.Legal != b.Legal)
      return false;
    if (a.NumberText != b.NumberText) return false;
    // Either both levels have a picture or neither does. Different shape objects still match when
    // their files are equal.
    if (!a.Picture != !b.Picture) return false;
    if (a.Picture && a.Picture != b.Picture && !FilesEqual(ShapeFileName(*a.Picture), ShapeFileName(*b.Picture)))
      return false;
  }
  return true;
}

// Returns 0 for a single-level bulleted list, 1 for a single-level numbered one and 2 for a
// multi-level list, even if all its levels are bullets.
int TAutoList::GetListKind() const {
  if (!SingleLevel) return 2;
  return IsLevelBullet(0) ? 0 : 1;
}

bool TAutoList::IsLevelBullet(int32_t level) const {
  return IsBulletStyle(Level(level).NumberStyle);
}

bool TAutoList::AllLevelsBulleted() const {
  for (int i = 0; i < UsedLevelCount(); ++i)
    if (!IsLevelBullet(i)) return false;
  return true;
}

bool IsTypedBulletChar(char16_t c) {
  if (c == u'*' || c == u'>' || c == 0x2022) return true;
  // The dash set is read only after this call has prepared it; the three characters above need no
  // table.
  EnsureCharClasses();
  return DashChars->Contains(c);
}

TAutoList* CreateAutoList() { return new TAutoList(); }

TAutoList* CloneAutoList(const TAutoList& list) {
  TAutoList* clone = CreateAutoList();
  clone->Assign(list);
  return clone;
}

// Zero and undefined handles both mean that the paragraph is in no list, and neither may reach the
// handle conversion.
TAutoList* ListOfFormat(const TParFormat& format) {
  int32_t handle = format.Get(TParFormat::List);
  if (handle == 0 || handle == kUndefined32) return nullptr;
  return HandleTo<TAutoList>(static_cast<THandle32>(handle));
}

// An undefined level counts as level 0, and the result goes through UsedLevel so that callers can
// index the list's levels with it.
int32_t ListLevelOfFormat(const TAutoList& list, const TParFormat& format) {
  int32_t level = format.Get(TParFormat::ListLevel);
  if (level == kUndefined32) level = 0;
  return list.UsedLevel(level);
}

// ---------------------------------------------------------------------------------------------
// The document's lists

TAutoList* TDoc::AddList(TAutoList* list) {
  // A list already held is not added twice, and null is passed straight back.
  if (list && ListOfLists->IndexOf(list) < 0) ListOfLists->Add(list);
  return list;
}

// The clones keep the order of ListOfLists because AssignLists matches them by index. The caller
// owns the returned list and its clones until it hands them over there.
TList* TDoc::CloneLists() {
  TList* clones = AcquireList();
  for (int32_t i = 0; i < ListOfLists->Count; ++i) clones->Add(CloneAutoList(*ListOfLists->Get<TAutoList>(i)));
  return clones;
}

void TDoc::AssignLists(TList* clones) {
  if (!clones) return;
  for (int32_t i = 0; i < clones->Count; ++i) {
    auto* clone = clones->Get<TAutoList>(i);
    // Overwrites the existing object so that handles stored in paragraph formats stay valid. With
    // three clones and five lists, the last two lists are left as they are; surplus clones are
    // just deleted.
    if (i < ListOfLists->Count) ListOfLists->Get<TAutoList>(i)->Assign(*clone);
    delete clone;
  }
  ReleaseList(clones);
  SetFlag(dsRenumberLists, true);
}

// ---------------------------------------------------------------------------------------------
// Numbers and labels

namespace {

WideString Decimal(int32_t number, int digits) {
  // Widened to 64 bits so that negating the lowest 32-bit value cannot overflow. Padding counts
  // digits without the sign: with two digits, 7 gives "07" and -5 gives "-05".
  int64_t v = number;
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  if (v < 0) s.insert(0, 1, '-');
  return AsciiToWide(s);
}

// The style a placeholder of another level is written in: with legal numbering every numbered
// style but the leading-zero one becomes decimal.
int32_t ShownStyle(int32_t style, bool legal) {
  return !legal || style == 22 || IsBulletStyle(style) ? style : 0;
}

// The attributes a bullet does not take from the text it stands before.
constexpr int kBulletResetAttrs[] = {caBold,     caItalic,  caStrike,  caDoubleStrike, caSmallCaps,
                                     caCaps,     caVertPos, caSpacing, caKerning};

}  // namespace

WideString FormatListNumber(TDoc*, TPar* par, int32_t number, int32_t style) {
  switch (style) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      return FormatNumberByStyle(number, static_cast<uint8_t>(style));
    case 22:
      return Decimal(number, 2);
    case 5:
    case 6:
    case 7: {
      // Number words depend on language, taken from the formatting at the paragraph's end, or from
      // the default format when there is no paragraph. The mask keeps the primary language, so
      // 0x0409 becomes 0x009.
      TCharFormat end = DefaultCharFormat;
      if (par) CharFormatAtParOffset(*par, par->Length, end);
      int32_t language = end.Language == kUndefined32 ? 0 : (end.Language & 0x3FF);
      // Words are made from the magnitude, so -3 reads as 3. The lowest 32-bit value has no
      // positive counterpart and is replaced by the highest.
      int32_t magnitude = number == INT32_MIN ? INT32_MAX : (number < 0 ? -number : number);
      return Utf8ToWide(NumberTextFormatters[style - 5](magnitude, language));
    }
    default:
      return WideString();
  }
}

WideString TDoc::BuildLevelLabel(const TAutoList& list, int32_t level, TLevelLabelMap* map) {
  return LevelLabelSample(list, level, map);
}

// Builds a label without a document, using start values instead of counted items. In a
// single-level list the level is added to the start, so start 1 at level 2 shows 3. The optional
// map receives the replacements in reverse text order, last placeholder first.
WideString LevelLabelSample(const TAutoList& list, int32_t level, TLevelLabelMap* map) {
  const TListLevel& own = list.Level(level);
  WideString text = own.NumberText;
  for (size_t j = text.size(); j-- > 0;) {
    char16_t c = text[j];
    // Characters 0 to 8 are placeholders whose value is the level index; anything higher is
    // literal text.
    if (c > 8) continue;
    int32_t number, style;
    if (list.SingleLevel) {
      number = own.Start + level;
      style = own.NumberStyle;
    } else {
      const TListLevel& k = list.Levels[c];
      number = k.Start;
      style = k.NumberStyle;
      if (IsBulletStyle(style)) style = 0;
      if (own.Legal && style != 22) style = 0;
    }
    WideString n = FormatListNumber(nullptr, nullptr, number, style);
    if (map) map->emplace_back(n, c);
    text.replace(j, 1, n);
  }
  return text;
}

namespace {

// A label paragraph's byte text compared with a new one.
bool SameBytes(const TMemory& a, const TMemory& b) {
  // The size test keeps memcmp away from an empty buffer's data pointer.
  return a.Size == b.Size && (a.Size == 0 || memcmp(a.Data, b.Data, static_cast<size_t>(a.Size)) == 0);
}

void ClearLabel(TDoc& doc, int32_t p, TPar& par) {
  // A missing or already empty label returns early, so ordinary paragraphs cause no layout
  // invalidation. Otherwise the label object is kept and only emptied, ready for reuse.
  if (!par.Label || par.Label->Length == 0) return;
  TPar& label = *par.Label;
  label.Text.SetSize(0);
  label.Length = 0;
  label.TextChanged();
  static_cast<TAutoListPar&>(label).LabelShift = 0;
  doc.InvalidateFrom(p);
  par.ClearLines(0, 0);
  ListLabelsChanged = true;
}

}  // namespace

// One listed paragraph without a label triggers a pass over the whole document, because its number
// depends on items before the given range. The scan is skipped when renumbering is already
// pending.
void NumberListsIfUnnumbered(TDoc& doc, int32_t first, int32_t last) {
  bool unnumbered = doc.Flag(dsRenumberLists);
  for (int32_t p = std::max(first, 0); p <= last && p < doc.ParCount() && !unnumbered; ++p) {
    const TPar& par = *doc.Par(p);
    unnumbered = !par.Label && par.Length > 0 && ListOfFormat(par.Format);
  }
  if (unnumbered) doc.RenumberLists();
}

void TDoc::RenumberLists() {
  // Only the counts are reset. Entries of Numbered at or beyond NumberedCount are leftovers from
  // an earlier pass and must not be read.
  for (int32_t i = 0; i < ListOfLists->Count; ++i) ListOfLists->Get<TAutoList>(i)->NumberedCount = 0;
  // Lists a paragraph names that the document does not hold (being moved between documents) are
  // counted afresh too.
  std::vector<TAutoList*> foreign;
  TPooledMemory buffer;
  for (int32_t p = 0; p < ParCount(); ++p) {
    TPar& par = *Par(p);
    TAutoList* list = ListOfFormat(par.Format);
    // Empty paragraphs and merged-cell continuations get no label and do not advance the count.
    if (!list || par.Length == 0 || IsMergedCellContinuation(p)) {
      ClearLabel(*this, p, par);
      continue;
    }
    if (ListOfLists->IndexOf(list) < 0 && std::find(foreign.begin(), foreign.end(), list) == foreign.end()) {
      foreign.push_back(list);
      list->NumberedCount = 0;
    }
    const int32_t level = ListLevelOfFormat(*list, par.Format);
    const TListLevel& L = list->Levels[level];
    TList& numbered = *list->Numbered;
    const int32_t count = list->NumberedCount;

    // The paragraph's own number: one more than the last item at its level, unless a higher
    // level came in between; deeper items before the first one of this level count as part of
    // an implicit first item.
    int32_t number = L.Start;
    bool same = false, deeper = false;
    // With start 1, items at levels 0, 1, 1, 0, 1 become 1, 1, 2, 2, 1: the last one meets the
    // second level 0 item first and restarts. NoRestart lets the search continue past it, giving
    // 3.
    for (int32_t i = count - 1; i >= 0; --i) {
      const TPar* e = numbered.Get<TPar>(i);
      if (e->ListLevelInUse == level) {
        number = e->ListNumber + 1;
        same = true;
        break;
      }
      if (e->ListLevelInUse > level)
        deeper = true;
      else if (!L.NoRestart)
        break;
    }
    if (!same && deeper) number = L.Start + 1;

    // The label text, placeholders replaced from the last one back.
    WideString text = L.NumberText;
    // Going backwards keeps the inserted text behind the scan, so it is neither rescanned nor able
    // to shift the placeholders still to come.
    for (size_t j = text.size(); j-- > 0;) {
      const char16_t k = text[j];
      if (k > 8) continue;
      WideString n;
      // This paragraph is not in Numbered yet, so its own level uses the number just computed,
      // while other levels take their latest counted item.
      if (k == level) {
        n = FormatListNumber(this, &par, number, L.Legal && L.NumberStyle != 22 ? 0 : L.NumberStyle);
      } else {
        const TListLevel& K = list->Levels[k];
        int32_t value = K.Start;
        // After a level 0 item numbered 3, its first level 1 item with a "level 0, dot, level 1"
        // template reads "3.1". A level with no item yet, or one restarted by a higher item, shows
        // its start value.
        for (int32_t i = count - 1; i >= 0; --i) {
          const TPar* e = numbered.Get<TPar>(i);
          if (e->ListLevelInUse == k) {
            value = e->ListNumber;
            break;
          }
          if (e->ListLevelInUse < k && !K.NoRestart) break;
        }
        n = FormatListNumber(this, &par, value, ShownStyle(K.NumberStyle, L.Legal));
      }
      text.replace(j, 1, n);
    }
    const bool picture = L.Picture != nullptr;

    if (!par.Label) {
      auto* label = new TAutoListPar(this);
      label->Flags |= pfLabelPar;
      // The label points back to its paragraph through the same field that leads from the
      // paragraph to the label.
      label->Label = &par;
      label->Format = par.Format;
      label->Format.Set(TParFormat::Alignment, 0);
      par.Label = label;
    }
    auto& label = static_cast<TAutoListPar&>(*par.Label);

    // The label's format: the paragraph's start, without the emphasis a bullet does not take
    // and without the underline of the first run, then what the level sets.
    TCharFormat start = DefaultCharFormat;
    CharFormatAtParOffset(par, 0, start);
    if (IsBulletStyle(L.NumberStyle))
      for (int a : kBulletResetAttrs) start.Set(a, 0);
    start.Set(caUnderline, 0);
    TCharFormat format = start;
    OverlayCharFormat(format, L.CharFormat);
    int32_t pictureScale = label.PictureScale;
    if (picture) {
      // Shown at 85 % of the height of a font of the label size on layout's 96-dpi device.
      const int32_t size = L.CharFormat.Size != kUndefined32 ? L.CharFormat.Size : start.Size;
      // Size 24 gives 16 pixels. A picture height of 300 gives 20 pixels, so the scale is 80
      // percent, then 68 after the 85 percent step. A picture of zero pixels keeps the previous
      // scale.
      const int32_t fontPixels = MulDiv(size, 96, 144);
      const int32_t picturePixels = MulDiv(ShapePictureHeight(*L.Picture), 96, 1440);
      if (picturePixels > 0) pictureScale = MulDiv(MulDiv(fontPixels, 100, picturePixels), 85, 100);
    }

    // The label text buffer.
    TMemory& b = *buffer;
    b.SetSize(0);
    const bool hasText = picture || !text.empty();
    if (hasText) {
      // Writes just the attributes that differ from the default format, in a fixed order, so equal
      // labels produce equal bytes for the comparison below.
      for (int a = kCharAttrCount - 1; a >= 0; --a)
        if (format.Get(a) != DefaultCharFormat.Get(a)) AppendInlineCode(b, static_cast<uint8_t>(a), format.Get(a));
      if (picture)
        AppendInlineCode(b, icShape, static_cast<int32_t>(L.Picture->Handle));
      else
        for (char16_t c : text) b.AppendWord(c);
    }
    if (L.Follow != 2) {
      // The tab or space after the label returns to the paragraph's starting attributes, apart
      // from size, which stays that of the label. Without label text no codes were written, so the
      // default format is what is in force.
      const TCharFormat& inForce = hasText ? format : DefaultCharFormat;
      for (int a = kCharAttrCount - 1; a >= 0; --a)
        if (a != caSize && start.Get(a) != inForce.Get(a)) AppendInlineCode(b, static_cast<uint8_t>(a), start.Get(a));
      if (L.Follow == 0)
        AppendInlineCode(b, icSpecialChar, scTab);
      else
        b.AppendWord(u' ');
    }

    const TParFormat& lf = label.Format;
    // The bytes cover text and character formatting; the indents, tabs, alignment and scale are
    // not in them and are compared separately. A match skips the rebuild and its layout
    // invalidation.
    const bool unchanged = SameBytes(label.Text, b) && lf.Get(TParFormat::FirstIndent) == par.Format.Get(TParFormat::FirstIndent) &&
                           lf.Get(TParFormat::LeftIndent) == par.Format.Get(TParFormat::LeftIndent) &&
                           lf.Get(TParFormat::TabTable) == par.Format.Get(TParFormat::TabTable) &&
                           label.LabelAlignment == L.Alignment && label.PictureScale == pictureScale;
    if (!unchanged) {
      label.Text.SetSize(0);
      label.Text.AppendMemory(b);
      label.Length = CountPositions(b.Data, b.Size);
      label.TextChanged();
      label.LabelAlignment = L.Alignment;
      label.PictureScale = pictureScale;
      label.Format = par.Format;
      label.Format.Set(TParFormat::Alignment, 0);
      label.NormalizeCodes();
      label.ClearLines(1, 0);
      int32_t shift = 0;
      if (hasText && L.Alignment != 0) {
        // The width leaves out the trailing tab or space, which takes one position. A width of 300
        // shifts by 300 for alignment 2 and by 150 for the other nonzero alignment.
        const int32_t width = Layout->LabelWidth(*this, label, label.Length - (L.Follow != 2 ? 1 : 0));
        shift = L.Alignment == 2 ? width : width / 2;
      }
      label.LabelShift = shift;
      InvalidateFrom(p);
      ListLabelsChanged = true;
    }

    // Later paragraphs read these two fields through Numbered, so they have to be set before the
    // pass moves on.
    par.ListLevelInUse = static_cast<uint8_t>(level);
    par.ListNumber = number;
    // Reuses a leftover slot where there is one and grows the list otherwise.
    if (count < numbered.Count)
      numbered[count] = reinterpret_cast<TListItem>(&par);
    else
      numbered.Add(&par);
    list->NumberedCount = count + 1;
  }
  // (The selection is left alone: a pass changes no text, and the post actions hold what the
  // operation being finished left.)
  SetFlag(dsRenumberLists, false);
}

// Positions are 1-based: a template of level 0, dot, level 1 gives 1 and 3. Stopping at 255
// characters keeps each position within a byte.
std::vector<uint8_t> LevelNumberPositions(const WideString& text) {
  std::vector<uint8_t> positions;
  for (size_t i = 0; i < text.size() && i < 255; ++i)
    if (text[i] <= 8) positions.push_back(static_cast<uint8_t>(i + 1));
  return positions;
}
