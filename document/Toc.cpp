// Tables of contents: the table is built as one text block of entry paragraphs (each heading's
// text with its formats, its list label, the page-number placeholder) inserted at the caret, then
// linked to the headings through bookmarks, hyperlinks and page references, and wrapped in a TOC
// field and a bookmark of its own. Also the routines that bring built-in styles into a document
// and give a paragraph a heading level.
#include <algorithm>
#include <vector>

#include "document/FieldCodes.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int32_t kTocTitleId = 91;
constexpr int32_t kTocRed = 0x0000C0;

int32_t TocStyleId(int32_t level) { return 18 + level; }

TTextPos ParEnd(const TDoc& d, int32_t par) { return TTextPos{par, std::max(0, d.ParLength(par) - 1)}; }

// A copy of the document's style list that remembers where each style came from.
std::unique_ptr<TFormatStyleListInfo> StyleListCopy(const TDoc& d) {
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->Styles->Assign(*d.Styles);
  for (int32_t i = 0; i < info->Styles->StyleCount(); ++i) info->Styles->StyleAt(i)->IndexScratch = i;
  return info;
}

// Adds the built-in style of an id from the style manager's defaults to a list; the style of a
// TOC level is based on the level above when the list has it.
void AddDefaultStyle(TStyleList& list, int32_t id) {
  const TStyleList& defaults = *StyleManager()->DefaultStyles;
  int32_t from = defaults.IndexOfBuiltinId(id);
  TStyle* s = list.AddNewStyle();
  const int32_t index = list.StyleCount() - 1;
  s->IndexScratch = -1;
  s->BuiltinId = id;
  s->Name = BuiltinStyleNames[id];
  s->DisplayName = BuiltinStyleDisplayName(id);
  s->NextStyle = 0;
  s->BasedOn = 0;
  if (const TStyle* def = defaults.StyleAt(from)) {
    s->CharFormat = def->CharFormat;
    s->ParFormat = def->ParFormat;
    if (def->BasedOn < 0) s->BasedOn = -1;
  }
  if (id >= TocStyleId(1) && id <= TocStyleId(9)) {
    const int32_t level = id - 18;
    int32_t above = level > 1 ? list.IndexOfBuiltinId(TocStyleId(level - 1)) : -1;
    TParFormat basePf;
    TCharFormat baseCf;
    if (above >= 0 && above != index) {
      list.StyleAt(above)->GetFormats(&baseCf, &basePf, 0);
      s->BasedOn = above;
      s->CharFormat = UndefinedCharFormat;
      s->ParFormat = UndefinedParFormat;
      int32_t indent = basePf.Get(TParFormat::LeftIndent);
      s->ParFormat.Set(TParFormat::LeftIndent, (indent == kUndefined32 ? 0 : indent) + 240);
    } else {
      list.StyleAt(0)->GetFormats(&baseCf, &basePf, 0);
      s->BasedOn = 0;
      int32_t indent = basePf.Get(TParFormat::LeftIndent);
      s->ParFormat.Set(TParFormat::LeftIndent, (indent == kUndefined32 ? 0 : indent) + (level - 1) * 240);
    }
  }
  s->ParFormat.Set(TParFormat::Style, index);
}

// Brings the missing styles of the ids into the document as one recorded style-list change.
void EnsureStyles(TDoc& d, const std::vector<int32_t>& ids) {
  std::unique_ptr<TFormatStyleListInfo> info;
  for (int32_t id : ids) {
    if ((info ? info->Styles.get() : d.Styles.get())->IndexOfBuiltinId(id) >= 0) continue;
    if (!info) info = StyleListCopy(d);
    AddDefaultStyle(*info->Styles, id);
  }
  if (!info) return;
  StyleManager()->IdentifyBuiltinStyles(*info->Styles);
  d.FormatStyleList(nullptr, nullptr, info.release());
}

// The style's effective character attributes as codes, and its paragraph format, for the start
// and the end of a generated paragraph.
void AppendStyleCodes(const TDoc& d, int32_t style, TMemory& block) {
  TCharFormat cf;
  TStyle* s = d.Styles->StyleAt(style);
  if (!s) return;
  s->GetFormats(&cf, nullptr, 0);
  for (int a = 0; a < kCharAttrCount; ++a)
    if (cf.Get(a) != kUndefined32 && cf.Get(a) != DefaultCharFormat.Get(a)) AppendInlineCode(block, static_cast<uint8_t>(a), cf.Get(a));
}

TParFormat StyleParFormat(const TDoc& d, int32_t style) {
  TParFormat pf = DefaultParFormat;
  if (TStyle* s = d.Styles->StyleAt(style)) {
    TParFormat own;
    s->GetFormats(nullptr, &own, sfListIndents);
    for (int a = 0; a < kParAttrCount; ++a)
      if (own.Get(a) != kUndefined32) pf.Set(a, own.Get(a));
  }
  pf.Set(TParFormat::Style, style);
  return pf;
}

// The width a right-aligned page number stops at: the text width of the section at a paragraph,
// its column width with two or more columns.
int32_t AvailableWidth(TDoc& d, int32_t par) {
  TSection* s = d.GetParSection(par);
  if (!s) return 0;
  if (s->Columns.Count >= 2) {
    TColumnGeometry g;
    GetColumnGeometry(s->Columns, s->Page, 0, g);
    return g.Width;
  }
  return s->Page.TextWidth > 0 ? s->Page.TextWidth : s->Page.Width - s->Page.MarginLeft - s->Page.MarginRight;
}

// A heading found for the table: its paragraph and level.
struct THeading {
  TPar* Par;
  int32_t Level;
};

}  // namespace

void TDoc::CopyHeadingBlock(int32_t heading, TMemory& block) {
  TPar& p = *Par(heading);
  const int32_t last = p.Length - 1;  // the paragraph mark stays out
  int32_t pos = 0;
  for (int32_t b = 0; b + 2 <= p.Text.Size && pos < last;) {
    uint16_t unit = GetLE16(p.Text.Data + b);
    if (unit != 0) {
      block.AppendWord(unit);
      ++pos;
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > p.Text.Size) break;
    uint8_t kind = p.Text.Data[b + 2];
    int32_t value = GetLE32s(p.Text.Data + b + 3);
    b += kInlineCodeSize;
    if (IsFormatCodeKind(kind)) {
      AppendInlineCode(block, kind, value);
      continue;
    }
    if (!IsObjectCodeKind(kind)) continue;  // field codes: the result text stays, the record does not
    const int32_t at = pos++;
    if (kind != icSpecialChar) continue;  // shapes, section and cell marks
    switch (value) {
      case scColumnBreak:
      case scLineBreak:
      case scPageBreak:
      case scTab:
        // One space for a break or TAB, none at the very start of the entry.
        if (at > 0) block.AppendWord(u' ');
        break;
      case scNoteMark:
        break;
      default:
        AppendInlineCode(block, kind, value);
        break;
    }
  }
}

void TDoc::ImportTocStyles(int32_t levelCount, bool) {
  // Without templates the defaults of the style manager supply what the document lacks.
  std::vector<int32_t> ids{kTocTitleId};
  for (int32_t n = 1; n <= std::clamp(levelCount, 1, 9); ++n) ids.push_back(TocStyleId(n));
  EnsureStyles(*this, ids);
}

void TDoc::ImportHeaderFooterStyles() {
  bool missing = Styles->IndexOfBuiltinId(31) < 0 || Styles->IndexOfBuiltinId(32) < 0;
  if (!missing) return;
  auto info = StyleListCopy(*this);
  TTabTable tabs;
  int32_t width = AvailableWidth(*this, std::max(0, Caret.Pos.Par));
  tabs.AddTabStop(width / 2, tabCenter, tlNone);
  tabs.AddTabStop(width, tabRight, tlNone);
  int32_t table = TabManager()->Intern(tabs);
  for (int32_t id : {31, 32}) {
    if (info->Styles->IndexOfBuiltinId(id) >= 0) continue;
    AddDefaultStyle(*info->Styles, id);
    info->Styles->StyleAt(info->Styles->StyleCount() - 1)->ParFormat.Set(TParFormat::TabTable, table);
  }
  StyleManager()->IdentifyBuiltinStyles(*info->Styles);
  FormatStyleList(nullptr, nullptr, info.release());
}

void TDoc::EnsureBuiltinStyle(int32_t id) { EnsureStyles(*this, {id}); }

void TDoc::ApplyHeadingLevel(int32_t par, int32_t lastPar, int32_t level) {
  if (par < 0 || par >= ParCount()) return;
  lastPar = std::clamp(lastPar, par, ParCount() - 1);
  TTextRange range = TextRange(par, 0, lastPar, std::max(0, ParLength(lastPar) - 1));
  const int32_t styleIndex = Par(par)->Format.Get(TParFormat::Style);
  TStyle* style = Styles->StyleAt(styleIndex);
  TParFormat styleFormat;
  if (style) style->GetFormats(nullptr, &styleFormat, 0);
  const int32_t own = Par(par)->Format.Get(TParFormat::OutlineLevel);
  auto setOutline = [&](int32_t value) {
    TParFormat f = UndefinedParFormat;
    f.Set(TParFormat::OutlineLevel, value);
    FormatParagraphs(nullptr, &range, &f);
  };
  if (level >= 9) {
    int32_t styleLevel = style ? styleFormat.Get(TParFormat::OutlineLevel) : kUndefined32;
    if (styleLevel != kUndefined32 && styleLevel != 9) ApplyStyle(nullptr, &range, 0, 1, nullptr, nullptr);
    if (Par(par)->Format.Get(TParFormat::OutlineLevel) != 9) setOutline(9);
    return;
  }
  if (style && style->IsHeading()) {
    EnsureBuiltinStyle(level + 1);
    int32_t target = Styles->IndexOfBuiltinId(level + 1);
    if (target >= 0) ApplyStyle(nullptr, &range, target, 1, nullptr, nullptr);
    return;
  }
  if (style && own != kUndefined32 && own != 9 && !style->Name.empty() && style->Name.back() == u'1' + own) {
    WideString name = style->Name;
    name.back() = static_cast<char16_t>(u'1' + level);
    int32_t other = Styles->IndexOfName(name);
    if (other >= 0) {
      TParFormat otherFormat;
      Styles->StyleAt(other)->GetFormats(nullptr, &otherFormat, 0);
      if (otherFormat.Get(TParFormat::OutlineLevel) == level) {
        ApplyStyle(nullptr, &range, other, 1, nullptr, nullptr);
        return;
      }
    }
  }
  setOutline(level);
}

void TDoc::ReadTocPageNumberOptions(const TTextRange& tocRange, TTOC_Options& options) {
  options.ShowPageNumbers = 0;
  options.RightAlignPageNumbers = 0;
  for (int32_t p = tocRange.Start.Pos.Par; p <= tocRange.End.Pos.Par && p < ParCount(); ++p) {
    TStyle* s = Styles->StyleAt(Par(p)->Format.Get(TParFormat::Style));
    if (!s || s->BuiltinId < TocStyleId(1) || s->BuiltinId > TocStyleId(9)) continue;
    TTabTable* tabs = TabManager()->Table(Par(p)->Format.Get(TParFormat::TabTable));
    bool hasTab = false;
    for (int32_t i = 0; i + 1 < ParLength(p) && !hasTab; ++i) hasTab = CharAt(p, i) == scTab;
    if (tabs && hasTab) {
      for (int32_t i = tabs->Count - 1; i >= 0; --i) {
        int32_t position, alignment, leader;
        UnpackTabStop(tabs->Stop(i), position, alignment, leader);
        if (alignment == tabRight) {
          options.RightAlignPageNumbers = 1;
          options.TabLeader = static_cast<uint8_t>(leader);
          break;
        }
      }
    }
    break;
  }
  for (TField* f : GetFieldsAt(tocRange))
    if (f->Kind == fkField && f->Type == ftPageRef && IsPosInRange(f->Range.Start.Pos, tocRange)) options.ShowPageNumbers = 1;
}

void TDoc::ReapplyTocStyles(const TTextRange& tocRange) {
  std::vector<int32_t> ids{kTocTitleId};
  for (int32_t n = 9; n >= 1; --n) ids.push_back(TocStyleId(n));
  TLinePos caret = Caret;
  TPooledFragment selection(CloneFragment(*Selection));
  for (int32_t id : ids) {
    int32_t style = Styles->IndexOfBuiltinId(id);
    if (style < 0) continue;
    for (int32_t p = tocRange.Start.Pos.Par; p <= tocRange.End.Pos.Par && p < ParCount(); ++p) {
      if (Par(p)->Format.Get(TParFormat::Style) != style) continue;
      Selection->Reset();
      Caret.Pos = TTextPos{p, std::min(1, ParLength(p) - 1)};
      SelectionChanged();
      UpdateStyle(style, true);
      break;
    }
  }
  Selection->Assign(*selection);
  Caret = caret;
  SelectionChanged();
}

void TDoc::InsertTableOfContents(TOpArg optionsArg) {
  const auto* given = reinterpret_cast<const TTOC_Options*>(optionsArg);
  if (!given) return;
  TTOC_Options options = *given;
  // The insertion point: the caret, or the end of the selected range.
  TTextPos at = IsFragmentEmpty(Selection) ? Caret.Pos : Selection->Ranges(Selection->Count() - 1)->End.Pos;
  if (at.Par < 0 || at.Par >= ParCount()) return;
  at.Offset = std::clamp(at.Offset, 0, std::max(0, ParLength(at.Par) - 1));

  WideString oldCode;
  TTextRange oldRange;
  if (TField* old = FindFieldOfTypeAt(at, ftTableOfContents, &oldRange)) {
    if (options.UpdateExisting) {
      ReapplyTocStyles(oldRange);
      oldCode = old->Code;
      ParseTocField(old->Code, options);
      options.UpdateExisting = 1;
      ReadTocPageNumberOptions(oldRange, options);
    }
    const int32_t first = oldRange.Start.Pos.Par, last = oldRange.End.Pos.Par;
    RemoveField(old);
    // The old paragraphs go whole when a paragraph follows them in the same story, so that no
    // empty paragraph is left behind; else the last one's mark stays.
    bool whole = last + 1 < ParCount() && GetStoryOfPar(last + 1) == GetStoryOfPar(last);
    TTextPos s{first, 0}, e = whole ? TTextPos{last + 1, 0} : ParEnd(*this, last);
    TFlagScope keepCodes(*this, dsKeepHyperlink);
    ReplaceText(nullptr, &s, &e, 0);
    at = TTextPos{first, 0};
  }
  Selection->Reset();
  GetPostActions().Selection->Reset();

  // Levels of the styles: from the style list of the code, else from the outline levels.
  TList styleLevels;
  const bool styleList = !options.StyleList.empty() && Styles->ParseTocStyles(options.StyleList, styleLevels);
  int32_t levelCount = 0;
  if (styleList) {
    for (int32_t i = 0; i < styleLevels.Count; ++i)
      levelCount = std::max<int32_t>(levelCount, static_cast<int32_t>(styleLevels[i]));
  } else {
    levelCount = options.StyleList.empty() ? std::clamp<int32_t>(options.LevelCount, 1, 9) : 3;
    styleLevels.SetCount(Styles->StyleCount());
    for (int32_t i = 0; i < Styles->StyleCount(); ++i) {
      TParFormat pf;
      Styles->StyleAt(i)->GetFormats(nullptr, &pf, 0);
      int32_t outline = pf.Get(TParFormat::OutlineLevel);
      styleLevels[i] = outline != kUndefined32 && outline >= 0 && outline < levelCount ? outline + 1 : 0;
    }
  }
  auto levelOfStyle = [&](int32_t style) {
    return style >= 0 && style < styleLevels.Count ? static_cast<int32_t>(styleLevels[style]) : 0;
  };

  // The paragraphs scanned: the main text, or the bookmark's paragraphs.
  int32_t first = 0, last = std::min(StoryCounts[0], ParCount()) - 1;
  bool missingBookmark = false;
  if (!options.Bookmark.empty()) {
    TTextRange br;
    TField* b = FindBookmark(options.Bookmark);
    if (b && CopyFieldRange(b, br)) {
      first = br.Start.Pos.Par;
      last = br.End.Pos.Par;
    } else {
      missingBookmark = true;
    }
  }
  std::vector<THeading> headings;
  for (int32_t p = first; !missingBookmark && p <= last; ++p) {
    TPar& par = *Par(p);
    int32_t level = levelOfStyle(par.Format.Get(TParFormat::Style));
    int32_t own = par.Format.Get(TParFormat::OutlineLevel);
    if (level == 0 && !styleList && options.UseOutlineLevels && own != kUndefined32 && own >= 0 && own < levelCount)
      level = own + 1;
    if (level > 0 && (par.Length > 1 || par.IsNumbered())) headings.push_back({&par, level});
  }

  const int32_t normal = 0;
  TPooledMemory block;
  if (headings.empty()) {
    // One visible paragraph says why the table is empty.
    WideString text;
    if (missingBookmark) {
      text = FormatMsgW(STheBookmarkCouldNotBe, {options.Bookmark});
    } else {
      text = options.Bookmark.empty() ? MsgW(SNoHeadingParagraphsCanBe)
                                      : FormatMsgW(SNoHeadingParagraphsInBookmark, {options.Bookmark});
      WideString styles;
      if (!options.StyleList.empty()) {
        for (int32_t i = 0; i < styleLevels.Count; ++i)
          if (levelOfStyle(i) > 0) styles += (styles.empty() ? u"" : u", ") + Styles->StyleAt(i)->Name;
      } else {
        styles = MsgW(SCommonly) + u"\"" + BuiltinStyleDisplayName(1) + u"\", \"" + BuiltinStyleDisplayName(2) + u"\", etc";
      }
      text += FormatMsgW(SPleaseCreateHeadingsByApplying, {styles});
    }
    AppendInlineCode(*block, caBold, 1);
    AppendInlineCode(*block, caColor, kTocRed);
    for (char16_t c : text) block->AppendWord(c);
    AppendInlineCode(*block, icSpecialChar, scContainerBreak);
    AppendParBreakWithFormat(*block, StyleParFormat(*this, normal));
    InsertTextBlock(*block, at, 0, 0, 1);
    GetPostActions().Caret.Pos = TTextPos{at.Par + 1, 0};
    return;
  }

  ImportTocStyles(levelCount, options.UpdateExisting != 0);
  // Each heading gets a bookmark when none starts in it.
  std::vector<WideString> marks;
  for (const THeading& h : headings) {
    int32_t p = Paragraphs->IndexOf(h.Par);
    TTextRange text = TextRange(p, 0, p, std::max(0, ParLength(p) - 1));
    TField* bookmark = nullptr;
    for (TField* f : GetFieldsAt(text))
      if (f->Kind == fkBookmark && f->Range.Start.Pos.Par == p) {
        bookmark = f;
        break;
      }
    if (!bookmark) {
      bookmark = TField::CreateWithCode(MakeUniqueBookmarkName(text));
      InsertFieldCodes(bookmark, text.Start.Pos, text.End.Pos);
    }
    marks.push_back(bookmark->Code);
  }

  // The right tab of the page numbers.
  int32_t tabTable = kUndefined32;
  if (options.ShowPageNumbers && options.RightAlignPageNumbers) {
    TTabTable tabs;
    int32_t leader = options.TabLeader == 255 ? static_cast<int32_t>(tlDots) : options.TabLeader;
    tabs.AddTabStop(AvailableWidth(*this, at.Par), tabRight, leader);
    tabTable = TabManager()->Intern(tabs);
  }

  // The block: the title, then one paragraph per heading; the page placeholder "?" of each entry
  // is noted for its page reference.
  int32_t parsInBlock = 0;
  if (options.HasTitle && !options.Title.empty()) {
    int32_t title = Styles->IndexOfBuiltinId(kTocTitleId);
    AppendStyleCodes(*this, title, *block);
    for (char16_t c : options.Title) block->AppendWord(c);
    AppendInlineCode(*block, icSpecialChar, scContainerBreak);
    AppendParBreakWithFormat(*block, StyleParFormat(*this, title));
    ++parsInBlock;
  }
  const int32_t firstEntry = at.Par + parsInBlock;
  for (const THeading& h : headings) {
    int32_t p = Paragraphs->IndexOf(h.Par);
    int32_t style = Styles->IndexOfBuiltinId(TocStyleId(h.Level));
    AppendStyleCodes(*this, style, *block);
    // The label text ends with the blank that stands for what follows the label.
    if (h.Par->IsNumbered())
      for (char16_t c : h.Par->GetListLabelText()) block->AppendWord(c);
    if (h.Par->Length > 1) CopyHeadingBlock(p, *block);
    if (options.ShowPageNumbers) {
      if (options.RightAlignPageNumbers)
        AppendInlineCode(*block, icSpecialChar, scTab);
      else
        block->AppendWord(u' ');
      block->AppendWord(u'?');
    }
    TParFormat pf = StyleParFormat(*this, style);
    if (tabTable != kUndefined32) pf.Set(TParFormat::TabTable, tabTable);
    AppendInlineCode(*block, icSpecialChar, scContainerBreak);
    AppendParBreakWithFormat(*block, pf);
    ++parsInBlock;
  }
  // The paragraph at the insertion point keeps its place after the table, in its own style.
  TPooledMemory before;
  TTextPos insertAt = at;
  if (at.Offset > 0) {
    // A table inserted within a paragraph starts on a paragraph of its own.
    AppendInlineCode(*before, icSpecialChar, scContainerBreak);
    AppendParBreakWithFormat(*before, Par(at.Par)->Format);
    InsertTextBlock(*before, at, 0, 0, 1);
    insertAt = TTextPos{at.Par + 1, 0};
  }
  const int32_t shift = insertAt.Par - at.Par;
  InsertTextBlock(*block, insertAt, 0, 0, parsInBlock);

  // Links: a page reference around each placeholder, a hyperlink over each entry.
  const int32_t entry0 = firstEntry + shift;
  for (size_t k = 0; k < headings.size(); ++k) {
    const int32_t p = entry0 + static_cast<int32_t>(k);
    TTextPos end = ParEnd(*this, p);
    if (options.ShowPageNumbers && end.Offset > 0) {
      TField* ref = TField::CreateType(ftPageRef);
      ref->Code = u"PAGEREF " + marks[k];
      InsertFieldCodes(ref, TTextPos{p, end.Offset - 1}, end);
    }
    TField* link = TField::CreateType(ftHyperlink);
    link->Code = BuildHyperlinkField(WideString(), marks[k], WideString());
    InsertFieldCodes(link, TTextPos{p, 0}, end);
  }
  const int32_t tableFirst = insertAt.Par, tableLast = insertAt.Par + parsInBlock - 1;
  TField* toc = TField::CreateType(ftTableOfContents);
  toc->Code = options.UpdateExisting && !oldCode.empty() ? oldCode : BuildTocField(options);
  InsertFieldCodes(toc, TTextPos{tableFirst, 0}, ParEnd(*this, tableLast));

  // The table's own bookmark: "_" and the title message, made unique with "_2", "_3", ...
  WideString name = u"_" + MsgW(STableOfContents);
  MakeValidBookmarkName(name);
  WideString unique = name;
  for (int32_t n = 2; HasBookmarkNamed(unique); ++n) unique = name + u"_" + IntToStrW(n);
  TField* mark = TField::CreateWithCode(unique);
  InsertFieldCodes(mark, TTextPos{tableFirst, 0}, ParEnd(*this, tableLast));
  TPostActions& pa = GetPostActions();
  pa.Caret.Pos = TTextPos{std::min(tableLast + 1, ParCount() - 1), 0};
  pa.Caret.Line = 0;
}
