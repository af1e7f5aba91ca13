// The RTF reader's character, paragraph and section formatting: attribute codes in the text, the
// accepted parameter ranges, \plain and \pard, shading, tab stops, borders, drop caps, the end of
// a paragraph and section breaks.
#include <cstring>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "files/rtf/RtfFormatWords.h"
#include "files/rtf/RtfReader.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "platform/rtl/Strings.h"

namespace {

// Multiplies in unsigned arithmetic: a huge parameter wraps instead of overflowing.
inline int32_t Times(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * b); }
// Negates in unsigned arithmetic for the same reason; the lowest int32 value comes back as itself.
inline int32_t Negate(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// The properties of the current border side that may still be set. A side word opens all four, and
// each property word closes its own bit, so the first value after a side word wins.
enum : uint8_t { btWidth = 1, btStyle = 2, btColor = 4, btSpacing = 8, btAll = 15 };

}  // namespace

// ---------------------------------------------------------------------------------------------
// Character formatting

void TRtfReader::SetCharAttr(TCharFormat& cf, int attr, int32_t value) {
  // A value already in force adds no code to the text.
  if (cf.Get(attr) == value) return;
  // Inside a contents field's result, formatting that only repeats the Hyperlink character style
  // is not direct formatting.
  if ((Flags & rfTocResult) && Ctx.CharFormat.CharStyle != -1 && Ctx.CharStyles && Ctx.CharStyles->Count > 0) {
    // Returning here leaves cf unchanged too, so the old value stays in force. Both the value and
    // the style's name must match: a colour other than the style's own still becomes direct
    // formatting.
    if (TStyle* s = Ctx.CharStyles->StyleAt(Ctx.CharStyles->FindByNumber(Ctx.CharFormat.CharStyle)))
      if (s->CharFormat.Get(attr) == value && SameTextAsciiW(s->Name, u"Hyperlink")) return;
  }
  SetCharAttrAlways(cf, attr, value);
}

// Changes the format and writes the code in one step, so that the text and cf tell the same story.
// Setting cf alone would make a later SetCharAttr with that value return early, and the code would
// be lost.
void TRtfReader::SetCharAttrAlways(TCharFormat& cf, int attr, int32_t value) {
  cf.Set(attr, value);
  AppendCode(static_cast<uint8_t>(attr), value);
}

void TRtfReader::Plain(TCharFormat& cf) {
  // DefaultFont is used as an index as it stands, so it must name an entry of Fonts before the
  // first \plain.
  const TRtfFontEntry& font = Fonts[static_cast<size_t>(DefaultFont)];
  auto set = [&](int attr, int32_t v) {
    if (cf.Get(attr) != v) SetCharAttrAlways(cf, attr, v);
  };
  set(caFont, font.FontRef);
  // Relies on the attribute constants running without a gap from size to kerning; the font and the
  // language are set separately because their defaults come from the file.
  for (int a = caSize; a <= caKerning; ++a) set(a, DefaultCharFormat.Get(a));
  // The language code is written even when the value is unchanged, unlike the attributes above.
  SetCharAttrAlways(cf, caLanguage, DefaultLanguage);
  Charset = font.Charset;
  // Shading and pattern are reset with the rest; left over, they would make the next \chcbpat
  // ineffective.
  CharShading = 0;
  CharPattern = kAutoColor;
}

// True means the word belongs here, even if its parameter was out of range and nothing changed;
// false leaves the word to the caller.
bool TRtfReader::DispatchCharWord(const TRtfControlWord& w, TCharFormat& cf) {
  const int32_t n = w.Parameter;
  switch (w.Index) {
    case kwB:
      SetCharAttr(cf, caBold, RtfToggleValue(w));
      return true;
    case kwI:
      SetCharAttr(cf, caItalic, RtfToggleValue(w));
      return true;
    case kwStrike:
      SetCharAttr(cf, caStrike, RtfToggleValue(w));
      return true;
    case kwScaps:
      SetCharAttr(cf, caSmallCaps, RtfToggleValue(w));
      return true;
    case kwCaps:
      SetCharAttr(cf, caCaps, RtfToggleValue(w));
      return true;
    case kwShad:
      SetCharAttr(cf, caShadow, RtfToggleValue(w));
      return true;
    case kwOutl:
      SetCharAttr(cf, caOutline, RtfToggleValue(w));
      return true;
    case kwEmbo:
      SetCharAttr(cf, caEmboss, RtfToggleValue(w));
      return true;
    case kwImpr:
      SetCharAttr(cf, caEngrave, RtfToggleValue(w));
      return true;
    case kwStriked:
      SetCharAttr(cf, caDoubleStrike, n != 0 ? 1 : 0);
      return true;
    case kwUl:
      SetCharAttr(cf, caUnderline, RtfToggleValue(w));
      return true;
    case kwUlc:
      SetCharAttr(cf, caUnderlineColor, ColorFromTable(n));
      return true;
    case kwCf:
      SetCharAttr(cf, caColor, ColorFromTable(n));
      return true;
    case kwHighlight:
      // Shares one attribute with \chcbpat, so the later of the two words decides the background.
      SetCharAttrAlways(cf, caBackColor, ColorFromTable(n));
      return true;
    case kwChcbpat:
      // The background counts only while no shading or pattern has been read, so order matters:
      // after \chshdng500 a \chcbpat3 is ignored, while \chcbpat3 followed by \chshdng500 keeps
      // the colour.
      if (CharShading == 0 && CharPattern == kAutoColor) SetCharAttrAlways(cf, caBackColor, ColorFromTable(n));
      return true;
    case kwChshdng:
      CharShading = n;
      return true;
    case kwChcfpat:
      CharPattern = ColorFromTable(n);
      return true;
    case kwFs:
      // Half points: \fs24 is 12 pt, and the limits are 1 pt and 1000 pt. A size outside them
      // leaves the one in force.
      if (n >= 2 && n <= 2000) SetCharAttr(cf, caSize, n);
      return true;
    case kwCharscalex:
      if (n >= 1 && n <= 600) SetCharAttr(cf, caScale, n);
      return true;
    case kwExpnd:
      SetCharAttr(cf, caSpacing, Times(n, 5));  // quarter points to twips
      return true;
    case kwExpndtw:
      SetCharAttr(cf, caSpacing, n);
      return true;
    case kwUp:
      SetCharAttr(cf, caRaise, n / 2);
      return true;
    case kwDn:
      SetCharAttr(cf, caRaise, Negate(n / 2));
      return true;
    case kwSuper:
      SetCharAttr(cf, caVertPos, 1);
      return true;
    case kwSub:
      SetCharAttr(cf, caVertPos, 2);
      return true;
    case kwNosupersub:
      SetCharAttr(cf, caVertPos, 0);
      return true;
    case kwKerning:
      // Zero turns kerning off, so it is let through beside the range of sizes.
      if (n == 0 || (n >= 2 && n <= 2000)) SetCharAttr(cf, caKerning, n);
      return true;
    case kwLang:
      SetCharAttrAlways(cf, caLanguage, static_cast<int32_t>(DefaultSublangId(static_cast<uint32_t>(n))));
      return true;
    case kwDeleted:
      // Cleared first, so that \deleted0 makes the text visible again. While the flag is set, \par
      // and page or column breaks are dropped as well.
      Flags &= static_cast<uint16_t>(~rfHidden);
      if (RtfToggleValue(w) != 0) Flags |= rfHidden;
      return true;
    default: {
      const int32_t kind = RtfUnderlineKindOfWord(w.Index);
      if (kind < 0) return false;
      SetCharAttr(cf, caUnderline, kind);
      return true;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Paragraph formatting

void TRtfReader::Pard(TParFormat& pf) {
  // Outside a row, paragraphs after \pard no longer wait to join a row's cell.
  if (!RowOpen) {
    CollectingRowPars = false;
    RowPars.clear();
  }
  // Stops and borders gathered but not yet committed are dropped here, before they can reach a
  // paragraph format.
  Ctx.Tabs->Clear();
  ClearBorders(ParBorders);
  BoxBorders = false;
  Flags &= static_cast<uint16_t>(~rfParBorders);
  // Read before the defaults overwrite it. A paragraph that already has text keeps its page break
  // before; an empty one loses it.
  const int32_t keep = CurPar()->Length > 0 ? pf.Get(TParFormat::PageBreakBefore) : 0;
  SetDefaultParFormat(pf);
  pf.Set(TParFormat::PageBreakBefore, keep);
  pf.Set(TParFormat::WidowControl, WidowControlDefault);
  // Without this, shading from an earlier paragraph would block the next \cbpat.
  ParShading = 0;
  ParPattern = kAutoColor;
  DropCap = TRtfDropCap();
}

void TRtfReader::CommitParTabsAndBorders(TParFormat& pf) {
  // An empty list leaves the tab table of pf alone, so a paragraph that brings no new stops goes
  // on with the earlier ones.
  if (Ctx.Tabs && Ctx.Tabs->Count > 0) {
    // Sorted before interning, so that \tx1440\tx720 and \tx720\tx1440 hand over the same list.
    Ctx.Tabs->Sort();
    pf.Set(TParFormat::TabTable, TabManager()->Intern(*Ctx.Tabs));
    Ctx.Tabs->Clear();
  }
  if (Flags & rfParBorders) {
    // For a box, the left, right and bottom sides without a style take over the whole top side.
    // 255 is the table's value for \brdrnone; a side with another style keeps its own settings,
    // and the between border is not filled.
    if (BoxBorders)
      for (int side : {bsLeft, bsRight, bsBottom})
        if (ParBorders.Sides[side].Style == 255) ParBorders.Sides[side] = ParBorders.Sides[bsTop];
    BoxBorders = false;
    pf.Set(TParFormat::Borders, InternBorders(ParBorders));
    ClearBorders(ParBorders);
    Flags &= static_cast<uint16_t>(~rfParBorders);
  }
}

// Chooses the side that the following width, style, colour and spacing words fill in. The pointer
// is kept, so the side must outlive those words. Only paragraph sides raise rfParBorders, without
// which CommitParTabsAndBorders leaves the borders of pf untouched.
void TRtfReader::SetBorderSide(TBorderSide* side, bool paragraph) {
  BorderSide = side;
  BorderTargets = btAll;
  if (paragraph) Flags |= rfParBorders;
}

// Most words go straight into pf. Tab stops and borders are gathered over several words and reach
// pf only through CommitParTabsAndBorders; the result tells whether the word was a paragraph word,
// as in DispatchCharWord.
bool TRtfReader::DispatchParWord(const TRtfControlWord& w, TParFormat& pf) {
  const int32_t n = w.Parameter;
  switch (w.Index) {
    case kwQl:
    case kwQc:
    case kwQr:
    case kwQj:
      pf.Set(TParFormat::Alignment, w.Index == kwQl ? 0 : w.Index == kwQc ? 1 : w.Index == kwQr ? 2 : 3);
      return true;
    case kwFi:
      // Indents and spacing keep the low 16 bits of the parameter: -720 stays -720, while 40000
      // comes out as -25536.
      pf.Set(TParFormat::FirstIndent, static_cast<int16_t>(n));
      return true;
    case kwLi:
      pf.Set(TParFormat::LeftIndent, static_cast<int16_t>(n));
      return true;
    case kwRi:
      pf.Set(TParFormat::RightIndent, static_cast<int16_t>(n));
      return true;
    case kwSb:
      pf.Set(TParFormat::SpaceBefore, static_cast<int16_t>(n));
      return true;
    case kwSa:
      pf.Set(TParFormat::SpaceAfter, static_cast<int16_t>(n));
      return true;
    case kwSbauto:
    case kwSaauto: {
      const int attr = w.Index == kwSbauto ? TParFormat::SpaceBefore : TParFormat::SpaceAfter;
      // -20 stands for automatic spacing. Turning it off clears only that mark, so in
      // \sb240\sbauto0 the 240 survives.
      if (n == 1)
        pf.Set(attr, -20);
      else if (pf.Get(attr) == -20)
        pf.Set(attr, 0);
      return true;
    }
    case kwSl:
      // 0 and 1000 both mean single spacing, 240 twips. The rule goes back to 0 here, so \slmult
      // has to come after its \sl to count.
      pf.Set(TParFormat::LineSpacing, n == 0 || n == 1000 ? 240 : static_cast<int16_t>(n));
      pf.Set(TParFormat::LineSpacingRule, 0);
      return true;
    case kwSlmult: {
      const int32_t spacing = pf.Get(TParFormat::LineSpacing);
      // A negative spacing is an exact line height, which cannot be a multiple: \sl-240\slmult1
      // keeps rule 0, \sl360\slmult1 gets rule 1.
      const bool exact = !IsParAttrUndefined(pf, TParFormat::LineSpacing) && spacing < 0;
      pf.Set(TParFormat::LineSpacingRule, n != 0 && exact ? 0 : static_cast<int16_t>(n));
      return true;
    }
    case kwKeep:
    case kwKeepoff:
      pf.Set(TParFormat::KeepTogether, w.Index == kwKeep ? 1 : 0);
      return true;
    case kwKeepn:
    case kwKeepnoff:
      pf.Set(TParFormat::KeepWithNext, w.Index == kwKeepn ? 1 : 0);
      return true;
    case kwPagebb:
    case kwPagebboff:
      pf.Set(TParFormat::PageBreakBefore, w.Index == kwPagebb ? 1 : 0);
      return true;
    case kwWidctlpar:
    case kwNowidctlpar:
      pf.Set(TParFormat::WidowControl, w.Index == kwWidctlpar ? 1 : 0);
      return true;
    case kwHyphpar:
      // The attribute is the opposite of the word: \hyphpar stores 0 and \hyphpar0 stores 1.
      pf.Set(TParFormat::NoHyphenation, static_cast<int8_t>(RtfToggleValue(w) ^ 1));
      return true;
    case kwContextualspace:
      pf.Set(TParFormat::ContextualSpacing, static_cast<int8_t>(RtfToggleValue(w)));
      return true;
    case kwNoline:
      pf.Set(TParFormat::NoLineNumbers, static_cast<int8_t>(RtfToggleValue(w)));
      return true;
    case kwOutlinelevel: {
      const int8_t level = static_cast<int8_t>(n & 0xFF);
      // Level 9 is body text and takes in whatever lies outside 0..9, so \outlinelevel12 becomes
      // 9.
      pf.Set(TParFormat::OutlineLevel, level < 0 || level > 9 ? 9 : level);
      return true;
    }
    case kwCbpat:
      // As with \chcbpat, shading or a pattern read earlier rules the colour out. An automatic
      // colour leaves the shading of pf as it was.
      if (ParShading == 0 && ParPattern == kAutoColor) {
        const int32_t c = ColorFromTable(n);
        if (c != kAutoColor) pf.Set(TParFormat::Shading, c);
      }
      return true;
    case kwShading:
      ParShading = n;
      return true;
    case kwCfpat:
      ParPattern = ColorFromTable(n);
      return true;
    case kwCollapsedh:
      if (EditOptions.ColH == 0 && !(Doc->PasteTarget & (ptOutsideBody | ptInTable))) {
        CurPar()->Format.Set(TParFormat::Collapsed, 1);
        Doc->HasFoldedHeadings = 1;
      }
      return true;
    case kwTqc:
      // Alignment and leader words come before their \tx and wait here for it. The numbers are the
      // indexes of RtfTabKindWords and RtfTabLeaderWords.
      TabKind = 1;
      return true;
    case kwTqr:
      TabKind = 2;
      return true;
    case kwTqdec:
      TabKind = 3;
      return true;
    case kwJclisttab:
      TabKind = 6;
      return true;
    case kwTldot:
      TabLeader = 1;
      return true;
    case kwTlhyph:
      TabLeader = 2;
      return true;
    case kwTlul:
      TabLeader = 3;
      return true;
    case kwTx:
      // A list tab (kind 6) uses up its \tx without adding a stop. Kind and leader hold for one
      // stop: \tqr\tldot\tx9000\tx9500 gives a right tab with dots at 9000 and a plain left tab at
      // 9500.
      if (TabKind != 6) Ctx.Tabs->AddTabStop(n, TabKind, TabLeader);
      TabKind = TabLeader = 0;
      return true;
    case kwTb:
      // A bar tab carries its own position, so a kind or leader waiting for the next \tx is left
      // in place.
      Ctx.Tabs->AddTabStop(n, 4, 0);
      return true;
    case kwBrdrl:
      SetBorderSide(&ParBorders.Sides[bsLeft], true);
      return true;
    case kwBrdrt:
      SetBorderSide(&ParBorders.Sides[bsTop], true);
      return true;
    case kwBrdrr:
      SetBorderSide(&ParBorders.Sides[bsRight], true);
      return true;
    case kwBrdrb:
      SetBorderSide(&ParBorders.Sides[bsBottom], true);
      return true;
    case kwBrdrbtw:
      SetBorderSide(&ParBorders.Sides[bsBetween], true);
      return true;
    case kwBrdrw:
      // Ignored before any side word. After one, only the first width counts:
      // \brdrt\brdrw10\brdrw30 leaves 10. Colour, spacing and style follow the same rule.
      if (BorderSide && (BorderTargets & btWidth)) BorderSide->Width = n;
      BorderTargets &= static_cast<uint8_t>(~btWidth);
      return true;
    case kwBrdrcf:
      if (BorderSide && (BorderTargets & btColor)) BorderSide->Color = ColorFromTable(n);
      BorderTargets &= static_cast<uint8_t>(~btColor);
      return true;
    case kwBrsp:
      if (BorderSide && (BorderTargets & btSpacing)) BorderSide->Spacing = n;
      BorderTargets &= static_cast<uint8_t>(~btSpacing);
      return true;
    case kwDropcapt:
      // Kept as read; Par acts only on types 1 and 2.
      DropCap.Type = static_cast<uint8_t>(n);
      return true;
    case kwDropcapli:
      DropCap.Lines = static_cast<uint8_t>(n);
      return true;
    case kwDxfrtext:
      DropCap.Distance = static_cast<uint16_t>(n);
      return true;
    default: {
      const int32_t style = RtfBorderStyleOfWord(w.Index);
      if (style < 0) return false;
      if (BorderSide && (BorderTargets & btStyle)) BorderSide->Style = style;
      BorderTargets &= static_cast<uint8_t>(~btStyle);
      return true;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Paragraph ends and breaks

bool TRtfReader::InTableOrPasteTarget() const {
  // True where a section break must not go: a paste outside the body or into a table, or a
  // paragraph that lies in a table itself.
  return (Doc->PasteTarget & (ptOutsideBody | ptInTable)) || CurPar()->Format.Get(TParFormat::InTable) == 1;
}

// Ends the current paragraph with its mark and opens the next one, except after drop-cap letters,
// which stay open so that the following text joins them.
void TRtfReader::Par(TParFormat& pf) {
  // A paragraph mark in hidden text is dropped, so the text on both sides of it runs together.
  if (Flags & (rfHidden | rfFieldInstr)) return;
  TPar* par = CurPar();
  // Only body text outside tables can hold a drop cap; elsewhere, or with no letters yet, the
  // paragraph ends in the usual way.
  if ((DropCap.Type == 1 || DropCap.Type == 2) && par->Length > 0 && par->Format.Get(TParFormat::InTable) != 1 &&
      !(Flags & (rfInNote | rfInHeaderFooter)) && !(Doc->PasteTarget & (ptOutsideBody | ptInTable))) {
    // The drop-cap letters and the next paragraph's text form one paragraph, the letters wrapped
    // in the drop-cap field.
    if (pf.Get(TParFormat::LineSpacingRule) == 0 && !IsParAttrUndefined(pf, TParFormat::LineSpacing) &&
        pf.Get(TParFormat::LineSpacing) < 0)
      DropCap.LineSpacing = pf.Get(TParFormat::LineSpacing);
    TField* field = TField::CreateKind(fkDropCap);
    field->DropCap = std::make_unique<TDropCap>();
    field->DropCap->Position = DropCap.Type;
    field->DropCap->Lines = DropCap.Lines;
    field->DropCap->Distance = DropCap.Distance;
    field->DropCap->Raise = DropCap.LineSpacing;
    Doc->Fields->Add(field);
    // The start goes in at byte 0, before any formatting codes, and the end after the last one, so
    // the field holds the letters together with their formatting.
    InsertInlineCode(par->Text, 0, icFieldStart, static_cast<int32_t>(field->Handle));
    par->AppendCode(icFieldEnd, static_cast<int32_t>(field->Handle));
    par->TextChanged();
    // Makes the ParagraphEnd call below return at once: no mark is written, no paragraph is
    // created, and tab stops and borders gathered so far wait for the real end.
    Flags |= rfDropCapDone;
    ParagraphEnd(pf);
    return;
  }
  NoteRowParagraphEnd();
  // The mark must be written before ParagraphEnd makes the new paragraph the current one.
  AppendSpecialChar(2);
  ParagraphEnd(pf);
}

// Opens the next paragraph. It writes no mark itself: the caller has already put in the paragraph
// mark or section break that ends the current one.
void TRtfReader::ParagraphEnd(TParFormat& pf) {
  if (Flags & rfDropCapDone) {
    Flags &= static_cast<uint16_t>(~rfDropCapDone);
    return;
  }
  FlushPendingLead();
  // Must come before pf is copied, because the new paragraph inherits tab stops and borders along
  // with the rest until a \pard.
  CommitParTabsAndBorders(pf);
  TPar* par = CreatePar(Doc);
  par->Format = pf;
  Doc->Paragraphs->Add(par);
  Ctx.CurPar = par;
  // A paragraph starts from the default character format.
  for (int a = kCharAttrCount - 1; a >= 0; --a) {
    // The character format in force goes on across the paragraph end, so whatever differs from the
    // default is written again as codes: with only bold on, that is one code.
    const int32_t v = Ctx.CharFormat.Get(a);
    if (v != DefaultCharFormat.Get(a)) par->AppendCode(static_cast<uint8_t>(a), v);
  }
}

void TRtfReader::PageOrColumnBreak(int32_t special) {
  if (Flags & (rfHidden | rfFieldInstr)) return;
  // In a table or a paste target that cannot take the break, character 7 replaces the one asked
  // for.
  AppendSpecialChar(InTableOrPasteTarget() ? 7 : special);
}

void TRtfReader::Sect(TParFormat& pf) {
  // Hidden text does not hold back a section break, unlike \par and page breaks.
  if (Flags & rfFieldInstr) return;
  // A note or header cannot hold a section break: its text would end a section outside the body.
  if (InTableOrPasteTarget() || (Flags & (rfInNote | rfInHeaderFooter))) {
    // Here the word still separates text, so it turns into an ordinary paragraph end.
    AppendSpecialChar(2);
    ParagraphEnd(pf);
    return;
  }
  TSection* last = Doc->Sections->Get<TSection>(Doc->Sections->Count - 1);
  // No cell reaches back over a section break.
  CollectingRowPars = false;
  RowPars.clear();
  // The break code names the section that ends here, so it is written to the old paragraph before
  // the new section becomes current.
  AppendCode(icSectionBreak, static_cast<int32_t>(last->Handle));
  auto* next = new TSection(Doc);
  // Section settings carry over until \sectd, so the new section starts as a copy of the last one.
  next->Assign(*last);
  Doc->Sections->Add(next);
  CurSection = next;
  // A column chosen with \colno belongs to the section just ended.
  ColumnNumber = 0;
  ParagraphEnd(pf);
}

void TRtfReader::Sectd() {
  // The first section holds the settings given for the whole document, which a reset would wipe
  // out. In notes and headers the word must not touch the body's section.
  if (Doc->Sections->Count <= 1 || (Flags & (rfInNote | rfInHeaderFooter))) return;
  TSection& s = *CurSection;
  // The no-endnotes-here byte counts with the endnote settings: a section keeps the value \sect
  // copied until its own \endnhere, so a file without \endnhere has it set in every section.
  const uint8_t mirror = s.Page.MirrorMargins, facing = s.Page.FacingPages, noEndnotes = s.Page.EndnotesAtDocEnd;
  const TNoteOptions foot = s.FootnoteOptions, end = s.EndnoteOptions;
  s.SetDefaults();
  s.Page.MirrorMargins = mirror;
  s.Page.FacingPages = facing;
  s.Page.EndnotesAtDocEnd = noEndnotes;
  s.FootnoteOptions = foot;
  s.EndnoteOptions = end;
  // Paper size and margins go back to those of the first section, not to the program's defaults:
  // if the file opened with a width of 11906, every \sectd returns to 11906.
  const TPageParams& first = Doc->Sections->Get<TSection>(0)->Page;
  s.Page.Width = first.Width;
  s.Page.Height = first.Height;
  s.Page.MarginLeft = first.MarginLeft;
  s.Page.MarginRight = first.MarginRight;
  s.Page.MarginTop = first.MarginTop;
  s.Page.MarginBottom = first.MarginBottom;
}

// ---------------------------------------------------------------------------------------------
// Section words

bool TRtfReader::DispatchSectionWord(const TRtfControlWord& w) {
  // Words go to the section being read. Document-wide words such as \paperw share a case with
  // their section forms: read before the first \sect they fill the first section, and each \sect
  // copies them on.
  TSection& s = *CurSection;
  TPageParams& page = s.Page;
  TSection* first = Doc->Sections->Get<TSection>(0);
  const int32_t n = w.Parameter;
  auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
  auto column = [&]() -> TColumnDef& {
    // Before any \colno the number is 0 and is raised to 1, so widths go to the first column;
    // \colno2 reaches Columns[1].
    return s.Columns.Columns[clamp(ColumnNumber, 1, kMaxColumns) - 1];
  };
  switch (w.Index) {
    case kwPaperw:
    case kwPgwsxn:
      page.Width = n;
      return true;
    case kwPaperh:
    case kwPghsxn:
      page.Height = n;
      return true;
    case kwLandscape:
    case kwLndscpsxn:
      page.Landscape = 1;
      return true;
    case kwMargl:
    case kwMarglsxn:
      page.MarginLeft = n;
      return true;
    case kwMargr:
    case kwMargrsxn:
      page.MarginRight = n;
      return true;
    case kwMargt:
    case kwMargtsxn:
      page.MarginTop = n;
      return true;
    case kwMargb:
    case kwMargbsxn:
      page.MarginBottom = n;
      return true;
    case kwHeadery:
      page.HeaderDistance = n;
      return true;
    case kwFootery:
      page.FooterDistance = n;
      return true;
    case kwMargmirror:
      // Margin mirroring and facing pages are document settings and go to the first section,
      // whichever one is being read. Later sections get them through the copy made at \sect.
      first->Page.MirrorMargins = 1;
      return true;
    case kwFacingp:
      first->Page.FacingPages = 1;
      return true;
    case kwTitlepg:
      page.TitlePage = 1;
      return true;
    case kwEndnhere:
      page.EndnotesAtDocEnd = 0;
      return true;
    case kwSbknone:
    case kwSbkpage:
    case kwSbkeven:
    case kwSbkodd:
      // The kind of the break that starts the section being read belongs to the section before.
      if (Doc->Sections->Count > 1)
        Doc->Sections->Get<TSection>(Doc->Sections->Count - 2)->BreakKind =
            w.Index == kwSbknone ? 0 : w.Index == kwSbkpage ? 1 : w.Index == kwSbkeven ? 2 : 3;
      return true;
    case kwSectfullsaved:
      s.FullySaved = 1;
      return true;
    case kwCols:
      s.Columns.Count = clamp(n, 1, kMaxColumns);
      return true;
    case kwColsx:
      s.Columns.Spacing = n;
      return true;
    case kwColno:
      // Limited by the current column count, so \cols has to come first: with the count at 1,
      // \colno3 selects column 1.
      ColumnNumber = clamp(n, 1, s.Columns.Count);
      return true;
    case kwColw:
      // One explicit width or gap is enough to end equal widths for the whole section.
      column().Width = n;
      s.Columns.EqualWidths = 0;
      return true;
    case kwColsr:
      column().SpacingAfter = n;
      s.Columns.EqualWidths = 0;
      return true;
    case kwLinebetcol:
      s.Columns.LineBetween = 1;
      return true;
    case kwLinemod:
      page.LineNumberInterval = n >= 0 && n <= 100 ? n : 0;
      return true;
    case kwLinex:
      // 31680 twips are 22 inches. Interval and distance fall back to 0 when out of range, while
      // the start number below falls back to 1.
      page.LineNumberDistance = n >= 0 && n <= 31680 ? n : 0;
      return true;
    case kwLinestarts:
      page.LineNumberStart = n >= 1 && n <= 32767 ? n : 1;
      return true;
    case kwLineppage:
      page.SetLineNumberRestartKind(lnRestartEachPage);
      return true;
    case kwLinerestart:
      page.SetLineNumberRestartKind(lnRestartEachSection);
      return true;
    case kwLinecont:
      page.SetLineNumberRestartKind(lnContinuous);
      return true;
    case kwPgnstarts:
      s.PageNumStart = n;
      return true;
    case kwPgnrestart:
      // The numbers restart at the start given with \pgnstarts (before or after), else at 1.
      if (s.PageNumStart < 1) s.PageNumStart = 1;
      return true;
    case kwPgncont:
      // -1 means that numbering goes on from the section before; a later \pgnrestart turns it into
      // 1.
      s.PageNumStart = -1;
      return true;
    case kwPgndec:
      s.PageNumFormat = 0;
      return true;
    case kwPgnlcltr:
      s.PageNumFormat = 1;
      return true;
    case kwPgnucltr:
      s.PageNumFormat = 2;
      return true;
    case kwPgnlcrm:
      s.PageNumFormat = 3;
      return true;
    case kwPgnucrm:
      s.PageNumFormat = 4;
      return true;
    // Notes: position, number format, start number and restart of either kind.
    case kwFtnbj:
    case kwSftnbj:
      // Document and section forms of the note words set the same options. Sectd keeps these
      // options, so a choice made for the whole document reaches every section that does not
      // change it.
      s.FootnoteOptions.Location = 1;
      return true;
    case kwFtntj:
    case kwSftntj:
      s.FootnoteOptions.Location = 2;
      return true;
    case kwAendnotes:
      s.EndnoteOptions.Location = 0;
      return true;
    case kwAenddoc:
      s.EndnoteOptions.Location = 3;
      return true;
    case kwFtnstart:
    case kwSftnstart:
      s.FootnoteOptions.StartAt = clamp(n, 1, 16383);
      return true;
    case kwAftnstart:
    case kwSaftnstart:
      s.EndnoteOptions.StartAt = clamp(n, 1, 16383);
      return true;
    case kwFtnrstcont:
    case kwSftnrstcont:
      s.FootnoteOptions.Restart = 0;
      return true;
    case kwFtnrestart:
    case kwSftnrestart:
      s.FootnoteOptions.Restart = 1;
      return true;
    case kwFtnrstpg:
    case kwSftnrstpg:
      // Restart is 0 for continuous, 1 for each section and 2 for each page; endnotes have no page
      // form.
      s.FootnoteOptions.Restart = 2;
      return true;
    case kwAftnrstcont:
    case kwSaftnrstcont:
      s.EndnoteOptions.Restart = 0;
      return true;
    case kwAftnrestart:
    case kwSaftnrestart:
      s.EndnoteOptions.Restart = 1;
      return true;
    default:
      break;
  }
  // Number formats of notes are coded differently from page numbers: here 1 and 2 are upper and
  // lower Roman, 3 and 4 upper and lower letters, while PageNumFormat has letters at 1 and 2 and
  // Roman at 3 and 4. A value cannot be copied from one to the other.
  struct TNoteFormatWord {
    int16_t Word;
    bool Endnote;
    int32_t Format;
  };
  static constexpr TNoteFormatWord kNoteFormats[] = {
      {kwFtnnar, false, 0},   {kwSftnnar, false, 0},   {kwFtnnruc, false, 1},  {kwSftnnruc, false, 1},
      {kwFtnnrlc, false, 2},  {kwSftnnrlc, false, 2},  {kwFtnnauc, false, 3},  {kwSftnnauc, false, 3},
      {kwFtnnalc, false, 4},  {kwSftnnalc, false, 4},  {kwFtnnchi, false, 9},  {kwSftnnchi, false, 9},
      {kwAftnnar, true, 0},   {kwSaftnnar, true, 0},   {kwAftnnruc, true, 1},  {kwSaftnnruc, true, 1},
      {kwAftnnrlc, true, 2},  {kwSaftnnrlc, true, 2},  {kwAftnnauc, true, 3},  {kwSaftnnauc, true, 3},
      {kwAftnnalc, true, 4},  {kwSaftnnalc, true, 4},  {kwAftnnchi, true, 9},  {kwSaftnnchi, true, 9},
  };
  for (const TNoteFormatWord& f : kNoteFormats)
    if (f.Word == w.Index) {
      (f.Endnote ? s.EndnoteOptions : s.FootnoteOptions).NumberFormat = f.Format;
      return true;
    }
  return false;
}
