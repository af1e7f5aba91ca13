// The list operations: putting paragraphs into a list (removing the labels typed by hand),
// taking them out, removing a list from the document and its styles, starting a new list like
// another, turning labels into text, growing and shrinking label sizes, changing a list's
// definition, and letting pasted list paragraphs continue a list nearby.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int FI = TParFormat::FirstIndent, LI = TParFormat::LeftIndent;

// The paragraphs the selection touches (a range ending at the start of a paragraph does not
// touch it), or the caret's paragraph; ascending, each once.
std::vector<int32_t> SelectedPars(const TDoc& doc) {
  std::vector<int32_t> pars;
  if (IsFragmentEmpty(doc.Selection)) {
    pars.push_back(std::clamp(doc.Caret.Pos.Par, 0, doc.ParCount() - 1));
    return pars;
  }
  for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
    const TTextRange& r = *doc.Selection->Ranges(i);
    int32_t first = std::max(0, std::min(r.Start.Pos.Par, r.End.Pos.Par));
    int32_t last = std::min(doc.ParCount() - 1, std::max(r.Start.Pos.Par, r.End.Pos.Par));
    // A range from paragraph 2 to offset 0 of paragraph 4 gives 2 and 3. The test for last > first
    // keeps a range that lies within one paragraph from losing that paragraph.
    if (last > first && r.End.Pos.Offset == 0 && r.End.Pos.Par == last) --last;
    for (int32_t p = first; p <= last; ++p) pars.push_back(p);
  }
  // Callers search the result with binary_search and group neighbouring numbers into runs, so it
  // must be ascending and without duplicates.
  std::sort(pars.begin(), pars.end());
  pars.erase(std::unique(pars.begin(), pars.end()), pars.end());
  return pars;
}

// True when the paragraph's style brings a list of its own; ApplyList and RemoveListFormat leave
// such paragraphs alone.
bool StyleControlsList(const TPar& par) {
  const TStyle* s = par.GetStyle();
  return s && s->HasAutoList();
}

// The first and last paragraph of the part a paragraph lies in (its story).
void PartOf(const TDoc& doc, int32_t par, int32_t& first, int32_t& last) {
  TTextRange r;
  doc.SetRangeToPart(doc.StoryOfPar(par), r);
  first = r.Start.Pos.Par;
  last = r.End.Pos.Par;
}

TTextRange WholePars(const TDoc& doc, int32_t first, int32_t last) {
  return TextRange(first, 0, last, doc.ParLength(last));
}

// The selection and caret of an operation, kept across edits that take text from the start of
// paragraphs and put back when it is done.
class TSelectionKeeper {
 public:
  // Holds its own clone of the selection, which the destructor releases. The destructor doesn't
  // restore anything: an operation must call Restore itself at its end.
  explicit TSelectionKeeper(TDoc& doc) : doc_(doc), saved_(CloneFragment(*doc.Selection)), caret_(doc.Caret) {}
  ~TSelectionKeeper() { ReleaseFragment(saved_); }
  TSelectionKeeper(const TSelectionKeeper&) = delete;
  TSelectionKeeper& operator=(const TSelectionKeeper&) = delete;
  // count positions went from the start of a paragraph (negative: were inserted there).
  void Removed(int32_t par, int32_t count) {
    auto shift = [&](TTextPos& pos) {
      // Paragraph numbers are compared as they were saved, so this fits edits that neither add nor
      // remove paragraphs. Taking 3 positions moves offset 5 to 2 and offset 1 to 0; a count of -3
      // moves 5 to 8.
      if (pos.Par != par) return;
      pos.Offset = count > 0 ? std::max(0, pos.Offset - count) : pos.Offset - count;
    };
    for (int32_t i = 0; i < saved_->Count(); ++i) {
      shift(saved_->Ranges(i)->Start.Pos);
      shift(saved_->Ranges(i)->End.Pos);
    }
    shift(caret_.Pos);
  }
  void Restore() {
    doc_.Selection->Assign(*saved_);
    doc_.Caret = caret_;
    doc_.StoreSelectionInPostActions();
  }

 private:
  TDoc& doc_;
  TCompoundFragment* saved_;
  TLinePos caret_;
};

bool IsSymbolFontAt(TDoc& doc, int32_t par) {
  TCharFormat f;
  doc.GetCharFormat(par, 1, f);
  TRegFont* font = FontOfHandle(f.Font);
  return font && font->IsSymbol();
}

// The number of positions a label typed by hand takes at the start of a paragraph (with the tab
// or space after it); 0 when there is none.
int32_t TypedLabelLength(TDoc& doc, int32_t p) {
  const int32_t length = doc.ParLength(p) - 1;  // without the mark
  if (length < 2) return 0;
  WideString text;
  {
    TPlainText plain(*doc.Par(p));
    text.assign(plain.Text, static_cast<size_t>(length));
  }
  auto separator = [](char16_t c) { return c == u'\t' || c == u' '; };
  // A bullet typed by hand is one character, a tab or space, and then something above a space, so
  // a lone bullet with nothing behind it doesn't count. In a symbol font the first character may
  // be anything.
  if ((IsTypedBulletChar(text[0]) || IsSymbolFontAt(doc, p)) && separator(text[1]) && text.size() > 2 && text[2] > 0x20)
    return 2;
  // Tries the text before the first separator as a number label and gives up if it doesn't parse.
  // In "1. Text" the space at index 2 ends the label "1.", so the result is 3. The bound keeps the
  // label to at most 12 characters.
  for (int32_t i = 1; i < std::min<int32_t>(13, length); ++i) {
    if (!separator(text[static_cast<size_t>(i)])) continue;
    WideString pattern;
    std::vector<uint8_t> styles;
    std::vector<int32_t> values;
    if (ParseNumberLabel(WideStringView(text).substr(0, static_cast<size_t>(i)), pattern, styles, values))
      return i + 1;
    break;
  }
  return 0;
}

// The paragraphs of a list, ascending.
std::vector<int32_t> ListPars(const TDoc& doc, const TAutoList* list) {
  std::vector<int32_t> pars;
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    if (ListOfFormat(doc.Par(p)->Format) == list) pars.push_back(p);
  return pars;
}

// Selects the ranges, runs the step and puts the selection back (and what the post actions
// held, which the step may have set to the ranges).
template <class F>
void WithSelection(TDoc& doc, const TCompoundFragment& ranges, F step) {
  // Steps such as ApplyList and RemoveListFormat work on the selection and may write the post
  // actions, so both are saved and put back. The step must not change the number of paragraphs, or
  // the saved positions no longer fit.
  TPooledFragment saved(CloneFragment(*doc.Selection));
  const TLinePos caret = doc.Caret;
  TPostActions& pa = doc.GetPostActions();
  TPooledFragment savedAfter(CloneFragment(*pa.Selection));
  const TLinePos caretAfter = pa.Caret;
  doc.Selection->Assign(ranges);
  step();
  doc.Selection->Assign(*saved);
  doc.Caret = caret;
  pa.Selection->Assign(*savedAfter);
  pa.Caret = caretAfter;
}

// Sets a byte for the length of a scope.
class TByteScope {
 public:
  // The old value comes back rather than 0, so scopes can nest.
  explicit TByteScope(uint8_t& byte) : byte_(byte), old_(byte) { byte = 1; }
  ~TByteScope() { byte_ = old_; }
  TByteScope(const TByteScope&) = delete;
  TByteScope& operator=(const TByteScope&) = delete;

 private:
  uint8_t& byte_;
  uint8_t old_;
};

}  // namespace

TAutoList* TDoc::CurrentList() const { return ListOfFormat(CurrentParFormat); }

// ---------------------------------------------------------------------------------------------
// Queries

TCompoundFragment* TDoc::GetListParRanges(const TAutoList* list, int part) {
  // Gives back an acquired fragment, empty for a null list; the callers here hand it to a
  // TPooledFragment to release it.
  TCompoundFragment* f = AcquireFragment();
  if (!list) return f;
  // Headers and footers follow the first three stories: with counts of 10, 2 and 1 they start at
  // paragraph 13. Part 3 takes those from there on, part 0 the ones before, and other values, such
  // as 255, the whole document.
  const int32_t hfFirst = StoryCounts[0] + StoryCounts[1] + StoryCounts[2];
  for (int32_t p = 0; p < ParCount(); ++p) {
    if (part == 3 && p < hfFirst) continue;
    if (part == 0 && p >= hfFirst) break;
    if (ListOfFormat(Par(p)->Format) == list) f->AddRangeRec(WholePars(*this, p, p));
  }
  return f;
}

// A level of kUndefined32, or a single-level list, asks about the whole list. A list or level
// without paragraphs gives false, not true.
bool TDoc::IsListFullySelected(const TAutoList* list, int32_t level) {
  if (!list) return false;
  std::vector<int32_t> selected = SelectedPars(*this);
  bool any = false;
  for (int32_t p = 0; p < ParCount(); ++p) {
    const TParFormat& f = Par(p)->Format;
    if (ListOfFormat(f) != list) continue;
    if (level != kUndefined32 && !list->SingleLevel && ListLevelOfFormat(*list, f) != level) continue;
    any = true;
    if (!std::binary_search(selected.begin(), selected.end(), p)) return false;
  }
  return any;
}

bool TDoc::StyleUsesList(const TAutoList* list) const {
  if (!list) return false;
  for (int32_t i = 0; i < Styles->StyleCount(); ++i)
    if (ListOfFormat(Styles->StyleAt(i)->ParFormat) == list) return true;
  return false;
}

// The list itself is skipped, so the result is a different list of the document that SameAs finds
// equal, or null.
TAutoList* TDoc::FindEqualList(const TAutoList& list) const {
  for (int32_t i = 0; i < ListOfLists->Count; ++i) {
    TAutoList* own = ListOfLists->Get<TAutoList>(i);
    if (own != &list && own->SameAs(list, 0)) return own;
  }
  return nullptr;
}

bool TDoc::ListUsedOutsideSelection(const TAutoList* list) const {
  if (!list) return false;
  const std::vector<int32_t> selected = SelectedPars(*this);
  for (int32_t p = 0; p < ParCount(); ++p)
    if (ListOfFormat(Par(p)->Format) == list && !std::binary_search(selected.begin(), selected.end(), p)) return true;
  return false;
}

bool TDoc::ListUsedOnlyBySelection(const TAutoList* list) const { return list && !ListUsedOutsideSelection(list); }

// Collects what the paragraphs of a level have in common: the first sets the formats, and
// attributes in which later ones differ are marked. Levels without paragraphs stay undefined,
// which ApplyListAsNew takes as nothing to apply.
void TDoc::GetLevelFormats(const TAutoList* list, TParFormat parFormats[9], TCharFormat charFormats[9]) {
  bool seen[9] = {};
  for (int i = 0; i < 9; ++i) {
    parFormats[i] = UndefinedParFormat;
    charFormats[i] = UndefinedCharFormat;
  }
  if (!list) return;
  for (int32_t p : ListPars(*this, list)) {
    const int32_t level = ListLevelOfFormat(*list, Par(p)->Format);
    TParFormat pf = Par(p)->Format;
    // Style, list and level are cleared so that laying the format over paragraphs later doesn't
    // move them to another style or list.
    ClearParAttr(pf, TParFormat::Style);
    ClearParAttr(pf, TParFormat::List);
    ClearParAttr(pf, TParFormat::ListLevel);
    TCharFormat cf;
    TTextRange r = TextRange(p, 0, p, std::max(0, ParLength(p) - 1));
    GetRangesCharFormat(nullptr, r, cf);
    if (!seen[level]) {
      parFormats[level] = pf;
      charFormats[level] = cf;
      seen[level] = true;
    } else {
      MarkDifferingParAttrs(parFormats[level], pf);
      MarkDifferingCharAttrs(charFormats[level], cf);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Style-controlled lists

bool TDoc::ConfirmStyleListOverride() {
  const int32_t index = CurrentParFormat.Get(TParFormat::Style);
  const TStyle* style = Styles->StyleAt(index);
  // True lets the caller go on with its own list change. Where the style has a list the answer is
  // false even after a Yes, because the change is then made in the style's format instead.
  if (index <= 0 || !style || !style->HasAutoList()) return true;
  const std::string name = WideToUtf8(style->DisplayName);
  const std::string text = std::string(Msg(STheListFormatOfThe)) + "\r\r" + FormatMsg(SIfYouWantToChangeTheList, {name}) +
                           "\r\r" + FormatMsg(SWouldYouLikeToAdjustTheList, {name});
  if (ShowMessageDlg(text, mkConfirmation, mbYesNo) == mrYes) EditStyleListFormat(index);
  return false;
}

void TDoc::EditStyleListFormat(int32_t styleIndex) {
  const TStyle* style = Styles->StyleAt(styleIndex);
  if (!style) return;
  const WideString caption = FormatMsgW(SStyleListFormat, {WideToUtf8(style->DisplayName)});
  TGenerateListPreviewOptions options;
  options.Style = style;
  options.StyleIndex = styleIndex;
  int32_t level = style->ParFormat.Get(TParFormat::ListLevel);
  // A style without a stored level takes it from its heading number, so BuiltinId 3 gives level 2,
  // or else from its outline level; whatever falls outside 0 to 8 becomes 0.
  if (level == kUndefined32) level = style->IsHeading() ? style->BuiltinId - 1 : style->ParFormat.Get(TParFormat::OutlineLevel);
  if (level == kUndefined32 || level < 0 || level > 8) level = 0;
  // The dialog works on clones, so cancelling leaves the document's lists as they were. The clone
  // at the index of the style's own list stands for it, which the lookup after the dialog relies
  // on.
  TList* clones = CloneLists();
  TAutoList* list = nullptr;
  if (TAutoList* own = ListOfFormat(style->ParFormat)) {
    int32_t i = ListOfLists->IndexOf(own);
    if (i >= 0) list = clones->Get<TAutoList>(i);
  }
  uint8_t chosenLevel = static_cast<uint8_t>(level);
  if (!ExecuteListForm(caption, list, chosenLevel, this, 0, &options, clones)) {
    clones->FreeObjects();
    ReleaseList(clones);
    return;
  }
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->Styles->Assign(*Styles);
  for (int32_t i = 0; i < info->Styles->StyleCount(); ++i) info->Styles->StyleAt(i)->IndexScratch = i;
  TStyle* copy = info->Styles->StyleAt(styleIndex);
  TAutoList* chosen = nullptr;
  if (list) {
    // One of the clones stands for the document's list of its index; any other list is new.
    int32_t i = clones->IndexOf(list);
    chosen = i >= 0 && i < ListOfLists->Count ? ListOfLists->Get<TAutoList>(i) : AddList(list);
  }
  copy->ParFormat.Set(TParFormat::List, chosen ? static_cast<int32_t>(chosen->Handle) : 0);
  copy->ParFormat.Set(TParFormat::ListLevel, chosen ? chosenLevel : kUndefined32);
  info->AddName(copy->Name);
  info->Options = 2;
  for (int32_t i = 0; i < clones->Count; ++i) info->Objects.Add(clones->Get<TObject>(i));
  ReleaseList(clones);
  DoOperation1(okFormatStyleList, reinterpret_cast<TOpArg>(info.release()));
}

// ---------------------------------------------------------------------------------------------
// Applying and removing

void TDoc::ApplyList(TOpArg a1) {
  auto* list = reinterpret_cast<TAutoList*>(a1);
  if (!list) return;
  AddList(list);
  const int32_t handle = static_cast<int32_t>(list->Handle);
  std::vector<int32_t> pars = SelectedPars(*this);
  // A length of 1 is the mark alone. If nothing but empty paragraphs is selected they do get
  // labels; mixed with text, an empty one is skipped unless it is in a list already.
  const bool allEmpty = std::all_of(pars.begin(), pars.end(), [&](int32_t p) { return ParLength(p) <= 1; });

  // Plain paragraphs at two to eight distinct first-line positions take the levels of their
  // positions, the leftmost level 0.
  std::map<int32_t, int32_t> levels;
  for (int32_t p : pars) levels[p] = ListLevelOfFormat(*list, Par(p)->Format);
  if (!list->SingleLevel) {
    std::vector<int32_t> positions;
    std::vector<int32_t> plain;
    for (int32_t p : pars) {
      const TPar& par = *Par(p);
      if (ListOfFormat(par.Format) || StyleControlsList(par)) continue;
      plain.push_back(p);
      positions.push_back(par.Format.Get(LI) + par.Format.Get(FI));
    }
    // First-line positions 720, 1440, 720 give the distinct values 720 and 1440 and so the levels
    // 0, 1, 0. With a single position, or more than eight, the levels stay those read from the
    // formats.
    std::vector<int32_t> distinct = positions;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() >= 2 && distinct.size() <= 8)
      for (size_t i = 0; i < plain.size(); ++i)
        levels[plain[i]] = static_cast<int32_t>(std::lower_bound(distinct.begin(), distinct.end(), positions[i]) -
                                                distinct.begin());
  }

  // Runs of neighbouring paragraphs of one style (and one level).
  std::vector<int32_t> chosen;
  for (int32_t p : pars) {
    const TPar& par = *Par(p);
    if (StyleControlsList(par)) continue;
    if (par.Length < 2 && !ListOfFormat(par.Format) && !allEmpty) continue;
    chosen.push_back(p);
  }
  TSelectionKeeper keeper(*this);
  // A run gets one FormatParagraphs call with one set of attributes, hence the split by style and
  // level. The paragraph numbers in chosen stay valid throughout, as removing typed labels takes
  // text from within a paragraph.
  for (size_t i = 0; i < chosen.size();) {
    size_t j = i;
    const int32_t style = Par(chosen[i])->Format.Get(TParFormat::Style);
    const int32_t level = levels[chosen[i]];
    while (j + 1 < chosen.size() && chosen[j + 1] == chosen[j] + 1 &&
           Par(chosen[j + 1])->Format.Get(TParFormat::Style) == style &&
           (list->SingleLevel || levels[chosen[j + 1]] == level))
      ++j;
    const int32_t first = chosen[i], last = chosen[j];

    // The indents all paragraphs of the list at this level already share, else the level's own.
    TParFormat want = UndefinedParFormat;
    want.Set(TParFormat::List, handle);
    if (!list->SingleLevel) want.Set(TParFormat::ListLevel, level);
    const TParFormat& own = list->Level(level).ParFormat;
    int32_t partFirst, partLast;
    PartOf(*this, first, partFirst, partLast);
    bool any = false, agree = true;
    int32_t fi = 0, li = 0;
    // Looks through the whole part for paragraphs of this list and level and stops at the first
    // that differs from the one before. Runs handled earlier in this call count too, as they carry
    // the list by now.
    for (int32_t p = partFirst; p <= partLast && agree; ++p) {
      const TParFormat& f = Par(p)->Format;
      if (ListOfFormat(f) != list || ListLevelOfFormat(*list, f) != list->UsedLevel(level)) continue;
      if (any && (f.Get(FI) != fi || f.Get(LI) != li)) agree = false;
      fi = f.Get(FI);
      li = f.Get(LI);
      any = true;
    }
    if (any && agree) {
      want.Set(FI, fi);
      want.Set(LI, li);
    } else {
      CopyParAttr(want, FI, own);
      CopyParAttr(want, LI, own);
    }

    // Labels typed by hand give way to the automatic ones.
    for (int32_t p = first; p <= last; ++p) {
      const int32_t n = TypedLabelLength(*this, p);
      if (n == 0) continue;
      // The keeper is told of the removal so that the saved caret and selection stay on the same
      // text.
      TTextPos s{p, 0}, e{p, n};
      ReplaceText(nullptr, &s, &e, 0);
      keeper.Removed(p, n);
    }
    // The range is measured after the labels have gone, since the length of the last paragraph may
    // have changed.
    const TTextRange run = WholePars(*this, first, last);
    FormatParagraphs(nullptr, &run, &want);
    i = j + 1;
  }
  keeper.Restore();
}

// Works through runs of neighbouring paragraphs that share list and style, so that one format fits
// the whole run. Paragraphs without a list, and those whose style brings one, are passed over.
void TDoc::RemoveListFormat() {
  std::vector<int32_t> pars = SelectedPars(*this);
  for (size_t i = 0; i < pars.size();) {
    const TPar& head = *Par(pars[i]);
    TAutoList* list = ListOfFormat(head.Format);
    const int32_t style = head.Format.Get(TParFormat::Style);
    size_t j = i;
    while (j + 1 < pars.size() && pars[j + 1] == pars[j] + 1 && ListOfFormat(Par(pars[j + 1])->Format) == list &&
           Par(pars[j + 1])->Format.Get(TParFormat::Style) == style)
      ++j;
    const int32_t first = pars[i], last = pars[j];
    // i moves on before the continue below, or a skipped run would come up again for ever.
    i = j + 1;
    if (!list || StyleControlsList(head)) continue;

    // The indents of a plain paragraph of the same style nearby, else the style's own.
    int32_t partFirst, partLast;
    PartOf(*this, first, partFirst, partLast);
    auto plain = [&](int32_t p) {
      return p >= partFirst && p <= partLast && Par(p)->Format.Get(TParFormat::Style) == style &&
             !ListOfFormat(Par(p)->Format);
    };
    // For a run of 5 to 6 the order is 4, 7, then 3 and back to the start of the part, then 8 and
    // on to its end.
    int32_t source = -1;
    if (plain(first - 1))
      source = first - 1;
    else if (plain(last + 1))
      source = last + 1;
    for (int32_t p = first - 2; source < 0 && p >= partFirst; --p)
      if (plain(p)) source = p;
    for (int32_t p = last + 2; source < 0 && p <= partLast; ++p)
      if (plain(p)) source = p;
    TParFormat from = DefaultParFormat;
    if (source >= 0)
      from = Par(source)->Format;
    else if (const TStyle* s = Styles->StyleAt(style))
      s->GetFormats(nullptr, &from, 0);

    TParFormat want = UndefinedParFormat;
    want.Set(TParFormat::List, 0);
    want.Set(TParFormat::ListLevel, 0);
    // While ConvertListToText runs, the indents are left alone, so the text with its inserted
    // label keeps its place.
    if (!ConvertingListToText) {
      CopyParAttr(want, FI, from);
      CopyParAttr(want, LI, from);
    }
    const TTextRange run = WholePars(*this, first, last);
    FormatParagraphs(nullptr, &run, &want);
  }
}

// The order matters: RemoveListFormat skips paragraphs whose style brings a list, so the styles
// have to let go of the list before the paragraphs are treated.
void TDoc::DeleteList(TOpArg a1) {
  auto* list = reinterpret_cast<TAutoList*>(a1);
  if (!list) return;
  // No style keeps the list.
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->Styles->Assign(*Styles);
  bool changed = false;
  for (int32_t i = 0; i < info->Styles->StyleCount(); ++i) {
    TStyle* s = info->Styles->StyleAt(i);
    s->IndexScratch = i;
    if (ListOfFormat(s->ParFormat) != list) continue;
    s->ParFormat.Set(TParFormat::List, 0);
    changed = true;
  }
  if (changed) {
    info->Options = 2;
    FormatStyleList(nullptr, nullptr, info.release());
  }
  // Then no paragraph: the body and notes first, then the headers and footers.
  for (int part : {0, 3}) {
    TPooledFragment ranges(GetListParRanges(list, part));
    if (IsFragmentEmpty(ranges.Get())) continue;
    WithSelection(*this, *ranges, [&] { RemoveListFormat(); });
  }
  StoreSelectionInPostActions();
}

// Applies a copy of the model to the selection. The formats the model's paragraphs share are read
// first, because paragraphs may leave the model once the copy is applied; afterwards they are laid
// over the new list's paragraphs level by level.
void TDoc::ApplyListAsNew(TOpArg a1) {
  auto* model = reinterpret_cast<TAutoList*>(a1);
  if (!model) return;
  TParFormat parFormats[9];
  TCharFormat charFormats[9];
  GetLevelFormats(model, parFormats, charFormats);
  TAutoList* list = AddList(CloneAutoList(*model));
  ApplyList(reinterpret_cast<TOpArg>(list));
  for (int32_t level = 0; level < list->UsedLevelCount(); ++level) {
    TPooledFragment ranges(AcquireFragment());
    for (int32_t p : ListPars(*this, list))
      if (ListLevelOfFormat(*list, Par(p)->Format) == level) ranges->AddRangeRec(WholePars(*this, p, p));
    if (IsFragmentEmpty(ranges.Get())) continue;
    if (!IsParFormatUndefined(parFormats[level])) FormatParagraphs(ranges.Get(), nullptr, &parFormats[level]);
    if (!IsCharFormatUndefined(charFormats[level])) FormatFont(ranges.Get(), nullptr, &charFormats[level], 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Labels as text

void TDoc::ConvertListToText(TOpArg a1) {
  auto* list = reinterpret_cast<TAutoList*>(a1);
  if (!list) return;
  // Labels must be up to date before their text is copied.
  if (Flag(dsRenumberLists)) RenumberLists();
  TSelectionKeeper keeper(*this);
  for (int32_t p : ListPars(*this, list)) {
    TPar& par = *Par(p);
    if (IsMergedCellContinuation(p) || !par.Label || par.Label->Length == 0) continue;
    const auto& label = static_cast<const TAutoListPar&>(*par.Label);
    // The label's codes are written against the default format; the text takes them as changes
    // from the format at its start, which comes back after the label.
    TCharFormat start = DefaultCharFormat;
    CharFormatAtParOffset(par, 0, start);
    TPooledMemory block;
    TCharFormat running = DefaultCharFormat, written = start;
    // Format codes in the label just change running; sync writes the differences right before a
    // character or object, so a change that no text follows leaves no code. Then written catches
    // up with running.
    auto sync = [&] {
      for (int a = kCharAttrCount - 1; a >= 0; --a)
        if (running.Get(a) != written.Get(a)) AppendInlineCode(*block, static_cast<uint8_t>(a), running.Get(a));
      written = running;
    };
    ForEachTextUnit(
        label.Text,
        [&](char16_t c) {
          sync();
          block->AppendWord(c);
        },
        [&](uint8_t kind, int32_t value) {
          if (IsFormatCodeKind(kind)) {
            running.Set(kind, value);
            return;
          }
          if (kind == icShape) {
            // A picture bullet becomes a picture of the document at the label's scale.
            TShape* copy = CopyShape(HandleTo<TShape>(static_cast<THandle32>(value)));
            if (!copy) return;
            SetShapeScales(*copy, label.PictureScale, label.PictureScale);
            value = static_cast<int32_t>(copy->Handle);
          }
          sync();
          AppendInlineCode(*block, kind, value);
        });
    running = start;
    sync();
    // label is a reference into the paragraph that the insertion changes, so its length is taken
    // beforehand; the keeper then gets it as a negative count, for inserted positions.
    const int32_t inserted = label.Length;
    InsertTextBlock(*block, TTextPos{p, 0}, 1, static_cast<uint8_t>(StoryOfPar(p)), 0);
    keeper.Removed(p, -inserted);
  }
  {
    // Runs after the loop, which needs the labels that go with the list. The flag makes
    // RemoveListFormat leave the indents alone.
    TByteScope converting(ConvertingListToText);
    DeleteList(a1);
  }
  keeper.Restore();
}

// ---------------------------------------------------------------------------------------------
// Label sizes and definitions

void TDoc::ChangeListNumberSize(uint8_t grow, TOpArg, uint8_t* changed, bool execute) {
  // With execute false this is a query: changed reports whether a size could change, and nothing
  // but the marks is touched.
  if (changed) *changed = 0;
  std::vector<TAutoList*> lists;
  std::vector<int32_t> pars = SelectedPars(*this);
  for (int32_t p : pars) {
    TAutoList* list = ListOfFormat(Par(p)->Format);
    if (!list) continue;
    if (std::find(lists.begin(), lists.end(), list) == lists.end()) {
      lists.push_back(list);
      // The marks are scratch data, so a list's marks are wiped when it is first met; then those
      // of the levels the selection uses are set.
      for (TListLevel& l : list->Levels) l.UsedMark = 0;
    }
    list->Level(ListLevelOfFormat(*list, Par(p)->Format)).UsedMark = 1;
  }
  for (TAutoList* list : lists) {
    for (int32_t level = 0; level < list->UsedLevelCount(); ++level) {
      TListLevel& L = list->Levels[level];
      if (!L.UsedMark) continue;
      L.UsedMark = 0;
      int32_t size = L.CharFormat.Size;
      if (size == kUndefined32) {
        // The largest (growing) or smallest (shrinking) size at the end of the level's items.
        for (int32_t p : ListPars(*this, list)) {
          if (ListLevelOfFormat(*list, Par(p)->Format) != level) continue;
          TCharFormat end = DefaultCharFormat;
          CharFormatAtParOffset(*Par(p), ParLength(p), end);
          if (size == kUndefined32 || (grow ? end.Size > size : end.Size < size)) size = end.Size;
        }
      }
      if (size == kUndefined32) continue;
      // Steps are 15 percent but at least 4: growing turns 40 into 46 and 20 into 24, while
      // shrinking turns 10 into 8. Growing is capped at 144 and shrinking at 8, and a size already
      // at its limit is left as it is.
      const int32_t step = std::max(4, MulDiv(size, 15, 100));
      const int32_t wanted = grow ? std::min(144, size + step) : std::max(8, size - step);
      if (wanted == size) continue;
      if (changed) *changed = 1;
      if (!execute) continue;
      auto* op = new TFmtListLevelOp();
      op->Doc = this;
      op->Level = &L;
      op->Held = L;
      op->Held.CharFormat.Size = wanted;
      op->Execute();
    }
  }
  if (execute) StoreSelectionInPostActions();
}

void TDoc::ChangeListDefinition(TOpArg a1, TOpArg a2) {
  auto* list = reinterpret_cast<TAutoList*>(a1);
  auto* definition = reinterpret_cast<TAutoList*>(a2);
  if (!list || !definition) return;
  auto* op = new TFmtAutoListOp();
  op->Doc = this;
  op->List = list;
  op->Held.reset(CloneAutoList(*definition));
  op->Execute();
  // The argument now holds the old definition.
  definition->Assign(*op->Held);
  // The list's own paragraphs again, which also takes labels typed since.
  {
    TPooledFragment ranges(GetListParRanges(list, 255));
    if (!IsFragmentEmpty(ranges.Get())) WithSelection(*this, *ranges, [&] { ApplyList(a1); });
  }
  // definition holds the old values by now, so this compares new with old. ApplyList keeps indents
  // the paragraphs already share, so changed indents reach them through the loop below.
  const bool levelsChanged = definition->SingleLevel != list->SingleLevel;
  for (int32_t level = 0; level < list->UsedLevelCount(); ++level) {
    const TParFormat& now = list->Levels[level].ParFormat;
    const TParFormat& before = definition->Levels[level].ParFormat;
    if (!levelsChanged && now.Get(FI) == before.Get(FI) && now.Get(LI) == before.Get(LI)) continue;
    if (IsParFormatUndefined(now)) continue;
    TPooledFragment ranges(AcquireFragment());
    for (int32_t p : ListPars(*this, list))
      if (ListLevelOfFormat(*list, Par(p)->Format) == level) ranges->AddRangeRec(WholePars(*this, p, p));
    if (!IsFragmentEmpty(ranges.Get())) FormatParagraphs(ranges.Get(), nullptr, &now);
  }
  StoreSelectionInPostActions();
}

// ---------------------------------------------------------------------------------------------
// Continuing lists

TAutoList* TDoc::FindContinuableList(const TCompoundFragment& ranges) {
  // Looks for an existing list that the paragraphs in ranges could join. The list of the first
  // paragraph serves as reference; candidates are tried from there up to the start of the part,
  // then down from the last range to its end, and the first that qualifies wins.
  if (ranges.Count() == 0) return nullptr;
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (int32_t i = 0; i < ranges.Count(); ++i) {
    const TTextRange& r = *ranges.Ranges(i);
    spans.emplace_back(std::max(0, r.Start.Pos.Par), std::min(ParCount() - 1, r.End.Pos.Par));
  }
  std::sort(spans.begin(), spans.end());
  TAutoList* reference = ListOfFormat(Par(spans.front().first)->Format);
  if (!reference) return nullptr;
  const bool headersFooters = StoryOfPar(spans.front().first) == 3;
  auto inRanges = [&](int32_t p) {
    for (const auto& [a, b] : spans)
      if (p >= a && p <= b) return true;
    return false;
  };
  // Checking a list can go through the whole document, so the verdict is kept per list.
  std::map<TAutoList*, bool> verdicts;
  auto qualifies = [&](TAutoList* list) {
    auto it = verdicts.find(list);
    if (it != verdicts.end()) return it->second;
    // A candidate must be another list that SameAs accepts and that no style uses. Fully bulleted
    // lists, and lists sought for headers or footers, need no more; others must also lie near the
    // ranges.
    bool ok = list != reference && list->SameAs(*reference, 1) && !StyleUsesList(list);
    if (ok && !list->AllLevelsBulleted() && !headersFooters) {
      std::vector<int32_t> own;
      for (int32_t p : ListPars(*this, list))
        if (!inRanges(p)) own.push_back(p);
      bool near = false;
      for (int32_t q : own)
        for (const auto& [a, b] : spans) near |= q >= a - 1 && q <= b + 1;
      // A lone paragraph may be up to 10 away from either end of a span: for the span 20 to 22,
      // paragraph 30 is near and 33 is not.
      if (!near && own.size() == 1)
        for (const auto& [a, b] : spans) near |= std::abs(own[0] - a) < 11 || std::abs(own[0] - b) < 11;
      // A list with gaps reaches twice its mean spacing: paragraphs 5, 8 and 15 have distances
      // adding up to 10 over 2 steps, so reach is 10 and a span starting at 25 still qualifies. An
      // unbroken list of several paragraphs has to adjoin a span.
      if (!near && own.size() > 1 && own.back() - own.front() + 1 != static_cast<int32_t>(own.size())) {
        int32_t gaps = 0;
        for (size_t i = 1; i < own.size(); ++i) gaps += own[i] - own[i - 1];
        const int32_t reach = MulDiv(2, gaps, static_cast<int32_t>(own.size()) - 1);
        for (int32_t q : own)
          for (const auto& [a, b] : spans) near |= std::abs(q - a) <= reach || std::abs(q - b) <= reach;
      }
      ok = near;
    }
    verdicts[list] = ok;
    return ok;
  };
  int32_t partFirst, partLast;
  PartOf(*this, spans.front().first, partFirst, partLast);
  // In headers and footers the search is narrowed to the active one, so that a list in another
  // header isn't picked. If CopyFieldRange yields no range, the whole part is searched.
  if (headersFooters && ActiveHeaderFooter) {
    TTextRange r;
    if (CopyFieldRange(ActiveHeaderFooter, r)) {
      partFirst = r.Start.Pos.Par;
      partLast = r.End.Pos.Par;
    }
  }
  for (int32_t p = spans.front().first - 1; p >= partFirst; --p) {
    if (inRanges(p)) continue;
    if (TAutoList* list = ListOfFormat(Par(p)->Format); list && qualifies(list)) return list;
  }
  for (int32_t p = spans.back().second + 1; p <= partLast; ++p) {
    if (inRanges(p)) continue;
    if (TAutoList* list = ListOfFormat(Par(p)->Format); list && qualifies(list)) return list;
  }
  return nullptr;
}

// Lets lists that came with a paste join a matching list. Just the paragraphs in the caret's part
// are gathered, and a pasted list with none there is passed over.
void TDoc::ContinuePastedLists() {
  int32_t partFirst, partLast;
  PartOf(*this, std::clamp(Caret.Pos.Par, 0, ParCount() - 1), partFirst, partLast);
  for (int32_t i = 0; i < PastedLists->Count; ++i) {
    auto* pasted = PastedLists->Get<TAutoList>(i);
    TPooledFragment ranges(AcquireFragment());
    for (int32_t p = partFirst; p <= partLast; ++p)
      if (ListOfFormat(Par(p)->Format) == pasted) ranges->AddRangeRec(WholePars(*this, p, p));
    if (IsFragmentEmpty(ranges.Get())) continue;
    if (TAutoList* found = FindContinuableList(*ranges))
      WithSelection(*this, *ranges, [&] { ApplyList(reinterpret_cast<TOpArg>(found)); });
  }
  PastedLists->Clear();
}

// The clean-up runs from the end so that a deletion doesn't shift the entries still to be checked.
// Renumbering comes last, since joining lists changes which paragraphs they hold.
void TDoc::UpdateInsertedLists() {
  // A list that an undo took away again is no list of the document any more.
  for (int32_t i = PastedLists->Count - 1; i >= 0; --i)
    if (ListOfLists->IndexOf(PastedLists->Get<TAutoList>(i)) < 0) PastedLists->Delete(i);
  if (PastedLists->Count > 0 && ParCount() > 0) ContinuePastedLists();
  PastedLists->Clear();
  if (Flag(dsRenumberLists)) RenumberLists();
}
