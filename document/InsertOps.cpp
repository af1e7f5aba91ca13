// Insert operations that are not plain typing or paste (a symbol, an envelope, the hyphenation
// options), the manual hyphenation pass, and the merge that brings the styles, lists, section
// settings, notes, headers and footers of an inserted document into this one.
#include <algorithm>
#include <memory>
#include <vector>

#include "document/ConfigApply.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"

namespace {

template <class T>
T* Ref(TOpArg a) {
  return reinterpret_cast<T*>(a);
}

// Bit of the settings' spelling flag word switched off during the manual pass.
constexpr int32_t kSpellFlagDuringHyphenation = 0x80;
constexpr char16_t kOptionalHyphenChar = 15;

struct TBusyDoc {
  explicit TBusyDoc(TDoc* d) { BeginDocBusy(d); }
  ~TBusyDoc() { EndDocBusy(); }
  TBusyDoc(const TBusyDoc&) = delete;
  TBusyDoc& operator=(const TBusyDoc&) = delete;
};

// Imports styles of another list by their indices there (with the styles they are based on and
// followed by) through one style-list change of the document; the lists a new style names are
// given to the document first (as copies). False when nothing was imported.
bool ImportStylesFrom(TDoc& d, const TStyleList& source, const std::vector<int32_t>& indices) {
  if (indices.empty()) return false;
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->Styles->Assign(*d.Styles);
  const int32_t had = info->Styles->StyleCount();
  for (int32_t i = 0; i < had; ++i) info->Styles->StyleAt(i)->IndexScratch = i;
  TImportStylesInfo import;
  import.Source = &source;
  for (int32_t i : indices) import.Remaining.Add(static_cast<TListItem>(i));
  if (!info->Styles->ImportStyles(import, nullptr, false)) return false;
  for (int32_t i = had; i < info->Styles->StyleCount(); ++i) {
    TStyle* s = info->Styles->StyleAt(i);
    s->IndexScratch = -1;
    // A list of the source document: the document takes a copy of its own.
    int32_t list = s->ParFormat.Get(TParFormat::List);
    if (list <= 0 || list == kUndefined32) continue;
    TAutoList* from = HandleTo<TAutoList>(static_cast<THandle32>(list));
    if (!from) {
      s->ParFormat.Set(TParFormat::List, kUndefined32);
      continue;
    }
    if (d.ListOfLists->IndexOf(from) >= 0) continue;
    TAutoList* copy = d.AddList(CloneAutoList(*from));
    s->ParFormat.Set(TParFormat::List, static_cast<int32_t>(copy->Handle));
  }
  d.FormatStyleList(nullptr, nullptr, info.release());
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hyphenation options

void TChgHyphOptOp::Exchange() {
  for (int i = 0; i < 3; ++i) std::swap(Doc->HyphenationOptions[i], Options[i]);
  // Line breaks may move with the options.
  Doc->InvalidateFrom(0);
}

void TDoc::SetHyphenationOptions(TOpArg optionsArg) {
  const auto* words = Ref<const uint32_t>(optionsArg);
  if (!words) return;
  auto* op = new TChgHyphOptOp();
  op->Doc = this;
  std::copy(words, words + 3, op->Options);
  op->Execute();
  StoreSelectionInPostActions();
}

// ---------------------------------------------------------------------------------------------
// Symbols

void TDoc::InsertSymbol(TOpArg ch, TOpArg fontName) {
  TPasteRequest request;
  request.Source = 3;
  request.Mode = kStandardPasteMode;
  request.Word = static_cast<int32_t>(ch);
  if (const auto* name = Ref<const WideString>(fontName)) request.Text = *name;
  Paste(reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
}

// ---------------------------------------------------------------------------------------------
// Envelopes

namespace {

// Inserts one address block at the caret in a style, with a left indent (all its paragraphs)
// and a space before (its first paragraph); returns the block's height. A return address ends
// in one line end, a recipient in none.
int32_t InsertEnvelopeBlock(TDoc& d, WideString text, int32_t styleId, bool returnAddress, int32_t leftIndent,
                            int32_t spaceBefore) {
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  if (returnAddress) text += u"\r\n";
  const int32_t first = d.Caret.Pos.Par;
  {
    TFlagScope language(d, dsTypingLanguageFixed);
    d.UpdateInsertionFormat(d.Caret, 0);
    d.InsertString(text, d.Caret.Pos, 0);
  }
  d.Caret.Pos = d.GetPostActions().Caret.Pos;
  const int32_t last = d.Caret.Pos.Par;
  // A return address's paragraphs end before the caret's, where the recipient goes.
  const int32_t blockLast = returnAddress ? std::max(first, last - 1) : last;
  TTextRange all = TextRange(first, 0, last, d.ParLength(last));
  int32_t style = d.Styles->IndexOfBuiltinId(styleId);
  if (style >= 0) d.ApplyStyle(nullptr, &all, style, 1, nullptr, nullptr);
  TCharFormat cf = UndefinedCharFormat;
  const TStyleList& defaults = *StyleManager()->DefaultStyles;
  if (const TStyle* s = defaults.StyleAt(defaults.IndexOfBuiltinId(styleId))) s->GetFormats(&cf, nullptr, 0);
  FillUndefinedCharAttrs(cf, DefaultCharFormat);
  d.FormatFont(nullptr, &all, &cf, 0);
  // The height: the lines at the section's text width times the first line's height.
  int32_t lines = 0, lineHeight = 0;
  for (int32_t p = first; p <= blockLast; ++p) {
    TPar& par = *d.Par(p);
    par.ClearLines(1, 0);
    lines += par.LineCount();
    if (!lineHeight && par.LineCount() > 0) lineHeight = par.GetLine(0)->Height;
  }
  int32_t height = lines * lineHeight;
  TTextRange block = TextRange(first, 0, blockLast, d.ParLength(blockLast));
  TParFormat indent = UndefinedParFormat;
  indent.Set(TParFormat::LeftIndent, leftIndent);
  d.FormatParagraphs(nullptr, &block, &indent);
  if (spaceBefore > 0) {
    TParFormat before = UndefinedParFormat;
    before.Set(TParFormat::SpaceBefore, spaceBefore);
    TTextRange firstPar = TextRange(first, 0, first, d.ParLength(first));
    d.FormatParagraphs(nullptr, &firstPar, &before);
    height += spaceBefore;
  }
  return height;
}

}  // namespace

void TDoc::InsertEnvelope(TOpArg recipientArg, TOpArg returnArg, uint8_t reuseEmpty) {
  const auto* recipient = Ref<const WideString>(recipientArg);
  const auto* returnAddress = Ref<const WideString>(returnArg);
  if (Caret.Pos.Par < 0 || Caret.Pos.Par >= StoryCounts[0]) return;  // the envelope goes into the body
  UpdateSectionRanges();
  TSection* section = GetParSection(Caret.Pos.Par);
  const bool reuse = section && Caret.Pos.Par == section->FirstPar && ParLength(Caret.Pos.Par) == 1 &&
                     (reuseEmpty || Sections->Count > 1);
  if (!reuse) {
    // A new section in front of the caret, with six empty containers of its own.
    const TLinePos back = Caret;
    Selection->Reset();
    Caret.Pos.Offset = 0;
    static constexpr char16_t kNextPageBreak[] = {0x000C, 0x0000, 0x0001};
    {
      TFlagScope language(*this, dsTypingLanguageFixed);
      UpdateInsertionFormat(Caret, 0);
      InsertString(WideStringView(kNextPageBreak, 3), Caret.Pos, 0);
    }
    UpdateSectionRanges();
    section = GetParSection(back.Pos.Par);
    TPooledMemory block;
    TField* slots[6];
    for (TField*& slot : slots) {
      slot = TField::CreateKind(fkHeaderFooter);
      AppendInlineCode(*block, icFieldStart, static_cast<int32_t>(slot->Handle));
      AppendInlineCode(*block, caSize, 2);
      AppendInlineCode(*block, icSpecialChar, scContainerBreak);
      AppendInlineCode(*block, icFieldEnd, static_cast<int32_t>(slot->Handle));
      AppendParBreakWithFormat(*block, DefaultParFormat);
    }
    InsertContainerBlock(*block, 6);
    ChangeSectionHeaders(section, slots);
    Caret = back;
    Caret.Pos.Offset = 0;
    GetPostActions().Caret = Caret;
    SetFlag(dsExplicitCaretFormat, false);
  }
  const TEnvelopeOptions& env = EnvelopeOptions;
  // The envelope's page: its size, landscape, no margins.
  TPageParams page;
  ClearPageParams(page);
  page.Width = env.Width;
  page.Height = env.Height;
  page.Landscape = 1;
  page.MarginLeft = page.MarginRight = page.MarginTop = page.MarginBottom = 0;
  page.HeaderDistance = page.FooterDistance = 0;
  TTextRange here = TextRange(Caret.Pos.Par, Caret.Pos.Offset, Caret.Pos.Par, Caret.Pos.Offset);
  ChangePageSettings(&page, &here);
  TSectFormat format;
  format.BreakKind = section ? section->BreakKind : 1;
  SetSectionFormat(reinterpret_cast<TOpArg>(&here), reinterpret_cast<TOpArg>(&format));
  // The two envelope styles.
  std::unique_ptr<TDoc> styles = EnvelopeAddressFont();
  std::vector<int32_t> wanted;
  for (int32_t id : {kEnvelopeAddressId, kEnvelopeReturnId}) {
    int32_t i = styles->Styles->IndexOfBuiltinId(id);
    if (i >= 0) wanted.push_back(i);
  }
  ImportStylesFrom(*this, *styles->Styles, wanted);
  styles.reset();
  int32_t used = 0;
  if (returnAddress && !returnAddress->empty())
    used = InsertEnvelopeBlock(*this, *returnAddress, kEnvelopeReturnId, true, MulDiv(env.Width, env.RA_Left, 10000),
                               MulDiv(env.Height, env.RA_Top, 10000));
  InsertEnvelopeBlock(*this, recipient ? *recipient : WideString(), kEnvelopeAddressId, false,
                      MulDiv(env.Width, env.DA_Left, 10000), std::max(0, MulDiv(env.Height, env.DA_Top, 10000) - used));
  GetPostActions().Caret = Caret;
  SetFlag(dsKeepCharFormat, false);
}

// ---------------------------------------------------------------------------------------------
// Manual hyphenation

void TDoc::HyphenateManually(const uint32_t options[3]) {
  struct TSpellFlagScope {
    int32_t Saved = GeneralOptions.SCFlags;
    TSpellFlagScope() { GeneralOptions.SCFlags &= ~kSpellFlagDuringHyphenation; }
    ~TSpellFlagScope() { GeneralOptions.SCFlags = Saved; }
    TSpellFlagScope(const TSpellFlagScope&) = delete;
    TSpellFlagScope& operator=(const TSpellFlagScope&) = delete;
  } spellFlag;
  DoOperation1(okSetHyphenationOptions, reinterpret_cast<TOpArg>(options));
  const TLinePos savedCaret = Caret;
  TPooledFragment savedSelection(CloneFragment(*Selection));
  TPooledFragment ranges;
  if (HasSelection()) {
    ranges->Assign(*Selection);
  } else {
    TTextRange scope;
    GetEditScope(scope);
    ranges->SetRange(scope);
  }
  int32_t skipped = 0;
  bool cancelled = false;
  // A word the user declined moves whole onto the next line when that line is asked about:
  // it is not offered twice.
  TFoundWord declined{0, 0, -1, -1};
  // Each range is read again from the end, as edits before it move it.
  for (int32_t ri = 0; ri < ranges->Count() && !cancelled; ++ri) {
    const TTextRange r = *ranges->Ranges(ri);
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < ParCount() && !cancelled; ++p) {
      if (IsParHidden(p)) continue;
      if (Par(p)->Format.Get(TParFormat::NoHyphenation) > 0) {
        ++skipped;
        continue;
      }
      int32_t s, e;
      RangeSpanInPar(r, p, s, e);
      for (int32_t line = 0;; ++line) {
        // Layout breaks the paragraph again and reports a candidate for the line's last word
        // (TDoc::ProbeLineHyphenation, while the probe flag is up).
        HyphenPar = p;
        HyphenLine = line;
        SetFlag(dsHyphenationCandidate, false);
        int32_t lineCount, lineStart, nextStart;
        {
          TFlagScope probe(*this, dsHyphenationProbe);
          TFlagScope keepFormat(*this, dsKeepCharFormat);
          Par(p)->ClearLines(1, 0);
          TPar& par = *Par(p);
          lineCount = std::max(1, par.LineCount());
          lineStart = par.LineCount() > line ? par.GetLine(line)->PosStart : 0;
          nextStart = par.LineCount() > line + 1 ? par.GetLine(line + 1)->PosStart : -1;
        }
        if (line >= lineCount || lineStart >= e) break;
        if (!Flag(dsHyphenationCandidate) || HyphenWord.Par != p || HyphenWord.Offset < s) continue;
        if (HyphenWord.Par == declined.Par && HyphenWord.Offset == declined.Offset) continue;
        const TFoundWord word = HyphenWord;
        // Optional hyphens already in the word: dropped from the proposal and offered for removal.
        std::vector<int32_t> optional;
        for (int32_t o = word.Offset; o < word.Offset + word.Length; ++o)
          if (CharAt(p, o) == kOptionalHyphenChar) optional.push_back(o);
        int32_t proposed = nextStart > word.Offset && nextStart < word.Offset + word.Length ? nextStart - word.Offset
                                                                                           : HyphenBreak;
        if (proposed >= 0) {
          const int32_t at = word.Offset + proposed;
          proposed -= static_cast<int32_t>(std::count_if(optional.begin(), optional.end(), [&](int32_t o) { return o < at; }));
        }
        SelectRange(p, word.Offset, p, word.Offset + word.Length, 0);
        Caret = Selection->Ranges(0)->Start;
        MakeVisible(Caret, 0);
        int32_t chosen = -1;
        const int32_t length = word.Length - static_cast<int32_t>(optional.size());
        if (!AskHyphenationBreak(HyphenWordText, HyphenExtra[0], nullptr, chosen, length, proposed)) {
          cancelled = true;
          break;
        }
        declined = chosen > 0 && chosen < length ? TFoundWord{0, 0, -1, -1} : word;
        // The old optional hyphens go, the chosen break gets one; one undo step for the word.
        bool firstOp = true;
        auto run = [&](auto&& op) {
          CaptionOverride = static_cast<uint8_t>(SOpCaptionHyphenation - SOpCaptionOperation);
          op();
          CaptionOverride = 255;  // not left for a later operation when this one recorded nothing
          if (!firstOp) MarkOperationChained();
          firstOp = false;
        };
        for (auto it = optional.rbegin(); it != optional.rend(); ++it) {
          TTextPos a{p, *it}, b{p, *it + 1};
          Selection->Reset();
          run([&] { DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&a), reinterpret_cast<TOpArg>(&b), 0); });
        }
        if (chosen > 0 && chosen < length) {
          Selection->Reset();
          Caret = TLinePos{};
          Caret.Pos = TTextPos{p, word.Offset + chosen};
          static const WideString kSoftHyphen(1, char16_t{0x00AD});
          run([&] { DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&kSoftHyphen)); });
        }
        if (p == r.End.Pos.Par) e = std::min(ParLength(p), e - static_cast<int32_t>(optional.size()) + (chosen > 0 ? 1 : 0));
      }
    }
  }
  HyphenPar = -1;
  SetFlag(dsHyphenationCandidate, false);
  RelayoutAll();
  Selection->Assign(*savedSelection);
  NormalizeSelection();
  Caret = savedCaret;
  Caret.Pos.Par = std::clamp(Caret.Pos.Par, 0, ParCount() - 1);
  Caret.Pos.Offset = std::clamp(Caret.Pos.Offset, 0, ParLength(Caret.Pos.Par) - 1);
  SelectionChanged();
  if (cancelled) return;
  if (skipped)
    ShowInfoFmtInt(Msg(SHyphenationCompleteSkipped), skipped);
  else
    ShowInfo(Msg(SHyphenationIsComplete));
}

// ---------------------------------------------------------------------------------------------
// Merging an inserted document

namespace {

// Gives the records that codes of the source name new counterparts in the target: fields (a
// note mark and its text stay linked), sections, table rows, shapes and lists. The target owns
// them once the text that names them is inserted (the caller inserts the merge's block).
class TMergeCloner {
 public:
  explicit TMergeCloner(TDoc& target) : d_(target) {}
  int32_t Map(uint8_t kind, int32_t value) {
    if (IsFieldCodeKind(kind)) {
      TField* f = HandleTo<TField>(static_cast<THandle32>(value));
      return f ? static_cast<int32_t>(MapField(f)->Handle) : value;
    }
    if (kind == icSectionBreak) {
      TSection* s = HandleTo<TSection>(static_cast<THandle32>(value));
      if (!s) return value;
      auto* c = new TSection(&d_);
      c->Assign(*s);
      c->BreakKind = s->BreakKind;
      return static_cast<int32_t>(c->Handle);
    }
    if (kind == icRowEnd) {
      TTableRow* row = HandleTo<TTableRow>(static_cast<THandle32>(value));
      if (!row) return value;
      auto* c = new TTableRow();
      c->Format = row->Format;
      return static_cast<int32_t>(c->Handle);
    }
    if (kind == icShape) {
      TShape* shape = HandleTo<TShape>(static_cast<THandle32>(value));
      return shape ? static_cast<int32_t>(d_.CopyShape(shape)->Handle) : value;
    }
    return value;
  }
  TField* MapField(TField* f) {
    for (auto& [from, to] : fields_)
      if (from == f) return to;
    TField* c = f->CloneRecord();
    fields_.emplace_back(f, c);
    if (f->Object) c->Object = d_.CopyShape(f->Object);
    if (f->LinkedField) {
      TField* link = MapField(f->LinkedField);
      c->LinkedField = link;
      link->LinkedField = c;
    }
    return c;
  }
  TField* Mapped(const TField* f) const {
    for (auto& [from, to] : fields_)
      if (from == f) return to;
    return nullptr;
  }
  // A list of the source: the target's copy, made once.
  int32_t MapList(int32_t handle) {
    if (handle <= 0 || handle == kUndefined32) return handle;
    TAutoList* list = HandleTo<TAutoList>(static_cast<THandle32>(handle));
    if (!list || d_.ListOfLists->IndexOf(list) >= 0) return handle;
    for (auto& [from, to] : lists_)
      if (from == list) return static_cast<int32_t>(to->Handle);
    TAutoList* copy = d_.AddList(CloneAutoList(*list));
    lists_.emplace_back(list, copy);
    d_.PastedLists->Add(copy);
    return static_cast<int32_t>(copy->Handle);
  }
  TMergeCloner(const TMergeCloner&) = delete;
  TMergeCloner& operator=(const TMergeCloner&) = delete;

 private:
  TDoc& d_;
  std::vector<std::pair<TField*, TField*>> fields_;
  std::vector<std::pair<TAutoList*, TAutoList*>> lists_;
};

// Appends the text units of paragraph bytes [0, end) with their codes mapped; field codes only
// of the fields in keep. From end up to fieldEnd only the field codes of kept fields follow (a
// field that closes between the last character and the paragraph mark).
void AppendMappedText(const TPar& par, int32_t end, TMergeCloner& cloner, const std::vector<TField*>* keep,
                      TMemory& block, int32_t fieldEnd = 0) {
  int32_t b = 0;  // the byte of the unit at hand; units from end on are not written
  ForEachTextUnit(
      par.Text,
      [&](char16_t c) {
        if (b < end) block.AppendWord(c);
        b += 2;
      },
      [&](uint8_t kind, int32_t value) {
        const bool wanted = b < end || (b < fieldEnd && IsFieldCodeKind(kind));
        b += kInlineCodeSize;
        if (!wanted) return;
        if (IsFieldCodeKind(kind) && keep) {
          TField* f = HandleTo<TField>(static_cast<THandle32>(value));
          if (std::find(keep->begin(), keep->end(), f) == keep->end()) return;
        }
        AppendInlineCode(block, kind, cloner.Map(kind, value));
      });
}

// The paragraphs of containers (notes, headers and footers) of the source as one block, their
// records mapped; the number of paragraphs.
int32_t ContainerBlock(TDoc& source, const std::vector<TField*>& containers, TMergeCloner& cloner, TMemory& block) {
  int32_t pars = 0;
  for (TField* f : containers) {
    TTextRange r;
    if (!source.CopyFieldRange(f, r)) continue;
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par; ++p) {
      TPar& par = *source.Par(p);
      par.NormalizeCodes();
      AppendMappedText(par, par.Text.Size, cloner, nullptr, block);
      AppendParBreakWithFormat(block, par.Format);
      ++pars;
    }
  }
  return pars;
}

}  // namespace

void TDoc::MergeInsertedStyles(TDoc& source, int32_t wholePars, TMemory& block) {
  TDoc& s = source;
  const int32_t bodyPars = s.StoryCounts[0];
  wholePars = std::clamp(wholePars, 0, bodyPars);
  // The anchors of floating shapes take no room in the text: a paragraph of nothing else still
  // has something to insert.
  auto anchorsShape = [](const TField* f) { return f->Object && f->Object->IsFloating(); };
  bool anchors = false;
  for (int32_t i = 0; s.Fields && i < s.Fields->Count && !anchors; ++i) anchors = anchorsShape(s.Fields->Get<TField>(i));
  if (wholePars == 0 && s.ParLength(0) <= 1 && !anchors) return;
  TBusyDoc busy(this);
  s.UpdateSectionRanges();
  s.UpdateFieldIndex();
  UpdateSectionRanges();
  const int32_t first = wholePars == 0 ? 1 : 0;
  // The paragraphs written into the block: the whole ones and the start of the next.
  const int32_t lastWritten = std::min(wholePars, bodyPars - 1);
  std::vector<int32_t> map(static_cast<size_t>(s.Styles->StyleCount()), -1);
  for (int32_t i = 0; i < s.Styles->StyleCount(); ++i) map[static_cast<size_t>(i)] = Styles->IndexOfName(s.Styles->StyleAt(i)->Name);
  TMergeCloner cloner(*this);
  if (wholePars > 0 || bodyPars > 1) {
    // Styles the inserted paragraphs use that this document lacks.
    std::vector<bool> used(map.size(), false);
    for (int32_t p = first; p <= lastWritten; ++p) {
      int32_t st = s.Par(p)->Format.Get(TParFormat::Style);
      if (st >= 0 && st < static_cast<int32_t>(used.size())) used[static_cast<size_t>(st)] = true;
    }
    std::vector<int32_t> missing;
    for (size_t i = 0; i < used.size(); ++i)
      if (used[i] && map[i] < 0) missing.push_back(static_cast<int32_t>(i));
    if (ImportStylesFrom(*this, *s.Styles, missing))
      for (int32_t i = 0; i < s.Styles->StyleCount(); ++i)
        map[static_cast<size_t>(i)] = Styles->IndexOfName(s.Styles->StyleAt(i)->Name);
  }
  // The block: the insertion format, the whole paragraphs with their formats, then the start of
  // the paragraph that joins the one at the insertion point. Fields cut by the end of what is
  // written are left out.
  std::vector<TField*> keep;
  for (int32_t i = 0; i < s.Fields->Count; ++i) {
    TField* f = s.Fields->Get<TField>(i);
    TTextRange r;
    if (!s.CopyFieldRange(f, r) || r.End.Pos.Par > lastWritten || r.Start.Pos.Par < 0) continue;
    // A field of the joining paragraph that closes after its last character still goes whole;
    // one that takes in the paragraph mark is cut.
    if (r.End.Pos.Par == wholePars && wholePars < bodyPars && r.End.Pos.Offset >= s.ParLength(wholePars) &&
        !anchorsShape(f))
      continue;
    keep.push_back(f);
  }
  AppendCharFormatCodes(block, s.TypingFormat, &DefaultCharFormat);
  for (int32_t p = 0; p <= lastWritten; ++p) {
    TPar& par = *s.Par(p);
    par.NormalizeCodes();
    if (p == wholePars) {
      AppendMappedText(par, par.PosToByte(par.Length - 1), cloner, &keep, block, par.LastPosByte());
      break;
    }
    AppendMappedText(par, par.Text.Size, cloner, &keep, block);
    // The paragraph takes the mapped style and its list (or its own, copied over).
    TParFormat f = par.Format;
    int32_t st = f.Get(TParFormat::Style);
    int32_t mapped = st >= 0 && st < static_cast<int32_t>(map.size()) ? map[static_cast<size_t>(st)] : -1;
    f.Set(TParFormat::Style, std::max(0, mapped));
    int32_t styleList = kUndefined32;
    if (const TStyle* style = Styles->StyleAt(std::max(0, mapped)))
      if (mapped >= 0) styleList = style->ParFormat.Get(TParFormat::List);
    if (styleList != kUndefined32 && styleList > 0)
      f.Set(TParFormat::List, styleList);
    else
      f.Set(TParFormat::List, cloner.MapList(f.Get(TParFormat::List)));
    // Every paragraph carries its format: a bare break would give it the format of the
    // paragraph the insertion splits.
    AppendParBreakWithFormat(block, f);
  }
  // Section settings: into a document that is empty or wholly selected, from the source's last
  // section when it carries settings of its own.
  TSection* lastSection = s.Sections->Count ? s.Sections->Get<TSection>(s.Sections->Count - 1) : nullptr;
  TTextRange body;
  SetRangeToPart(0, body);
  const bool emptyBody = StoryCounts[0] == 1 && ParLength(0) == 1;
  const bool wholeBodySelected = Selection->Count() == 1 && SameTextRange(*Selection->Ranges(0), body);
  const bool takeSettings = (wholePars > 0 || bodyPars > 1) && lastSection && lastSection->SettingsGiven &&
                            !ActiveHeaderFooter && (emptyBody || wholeBodySelected) &&
                            !(DocOpenFlags() & kDispatcherKeepTargetSections);
  // Notes (footnotes into story 1, then endnotes into story 2) and headers and footers (story 3),
  // each at the start of its story with the caret and the typing format kept.
  auto insertContainers = [&](const std::vector<TField*>& containers, uint8_t story) {
    TPooledMemory text;
    int32_t pars = ContainerBlock(s, containers, cloner, *text);
    if (!pars) return;
    TFlagScope making(*this, dsCreatingContainers);
    TFlagScope order(*this, dsNoteOrderHeld);
    const TLinePos caret = Caret;
    const TLinePos post = GetPostActions().Caret;
    const TCharFormat typing = CurrentCharFormat;
    InsertTextBlock(*text, TTextPos{GetStoryFirstPar(story), 0}, 1, story, pars);
    Caret = caret;
    GetPostActions().Caret = post;
    CurrentCharFormat = typing;
  };
  for (uint8_t pass = 0; pass < 2; ++pass) {
    std::vector<TField*> notes;
    for (TField* mark : keep)
      if (mark->Kind == fkNoteMark && mark->LinkedField && (mark->LinkedField->NoteFlag != 0) == (pass == 1))
        notes.push_back(mark->LinkedField);
    insertContainers(notes, static_cast<uint8_t>(pass + 1));
  }
  std::vector<TField*> containers;
  for (int32_t i = 0; i < s.Fields->Count; ++i)
    if (TField* f = s.Fields->Get<TField>(i); f->Kind == fkHeaderFooter) containers.push_back(f);
  insertContainers(containers, 3);
  if (takeSettings) {
    UpdateSectionRanges();
    TSectFormat format = lastSection->Format();
    SetSectionFormat(reinterpret_cast<TOpArg>(&body), reinterpret_cast<TOpArg>(&format));
    TPageParams page = lastSection->Page;
    ChangePageSettings(&page, &body);
    TField* slots[6];
    for (int i = 0; i < 6; ++i) slots[i] = lastSection->HeaderFooter[i] ? cloner.Mapped(lastSection->HeaderFooter[i]) : nullptr;
    ChangeSectionHeaders(Sections->Get<TSection>(0), slots);
    TInsertNote_Options marks;
    marks.FootnoteMarkFormat = s.FootnoteMarkFormat;
    marks.EndnoteMarkFormat = s.EndnoteMarkFormat;
    SetNoteOptions(body, lastSection->FootnoteOptions, marks, lastSection->EndnoteOptions);
  }
}
