/*
 * Turns one section of the active document into a text of clickable links, and turns clicks on
 * those links into edits, dialogs or moves of the caret. Update finds the caret's section, keeps
 * the highlighted index in the document's SectionPanelSection and hands DescribeSection's text to
 * the hyper box. LinkClick decodes the link id and runs the edit, mostly as one undoable
 * operation, then asks for a UI update. The expanded categories live as bits in
 * GeneralOptions.CBCats[0]. Section indexes count from 0, while messages and section links count
 * from 1. UpdateSectionRanges has to run before FirstPar and LastPar are read.
 */
#include "panels/SectionPanel.h"

#include <algorithm>
#include <memory>

#include "controls/SchemeColors.h"
#include "controls/ToolbarMetrics.h"
#include "dialogs/Notes.h"
#include "dialogs/PageFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "layout/Boxes.h"
#include "panels/ControlBoard.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiConsts.h"

namespace {

// Tested in ViewOptions.Flags, while kThisSectionOnly, with the same value, is set in
// CommandStateFlags(); the two never meet in one word.
constexpr uint32_t kHoverPreviewsFlag = 0x200;
// Tells the columns and page-settings dialogs that the request names one section.
constexpr uint32_t kThisSectionOnly = 0x200;
constexpr TCommandId kEndHeaderFooterEditing = 7200;
constexpr TCommandId kGoToHighlightedSection = 15660;
constexpr TCommandId kColumnsCommand = 15600;
constexpr TCommandId kPageNumberingCommand = 15700;
// Categories 0 to 6 double as link ids and as bit numbers in the expanded byte. Bit 7 belongs to
// no category, and MenuCommand leaves it as it finds it.
constexpr int kCategoryCount = 7;
constexpr int kFormatSectionsCaption = 41;
// The page-settings dialog's tabs.
constexpr int32_t kMarginsTab = 0, kPaperTab = 1;
// The heading suffix of an expanded category.
constexpr int kHeadingSuffix = 4030;
// Per header and footer kind: "has no defined individual ..." and "Create own ... for Section %d".
constexpr int kInheritedHeaderFooter = 4031, kCreateOwnHeaderFooter = 4037;

// Returned by reference so that the constructor can register the panel and the destructor can
// clear it; null while no panel exists.
TSectionPanel*& PanelInstance() {
  static TSectionPanel* panel = nullptr;
  return panel;
}

// Null for a missing section list or an index outside it, so callers may pass a neighbour's index
// such as s - 1 or s + 1 and test the result.
TSection* SectionOf(TDoc& d, int32_t i) {
  return d.Sections && i >= 0 && i < d.Sections->Count ? d.Sections->Get<TSection>(i) : nullptr;
}

int32_t SectionCount(const TDoc& d) { return d.Sections ? d.Sections->Count : 0; }

WideString Link(int32_t id, WideStringView text) { return MakeHyperBoxLink(id, text); }
// n is the number the user reads, one more than the section's index; LinkClick takes the 1 off
// again.
WideString SectionLinkTo(int32_t n) { return Link(SectionLink::Section(n), FormatMsgW(1938, {static_cast<int>(n)})); }
WideString Change(int32_t id) { return Link(id, MsgW(2013)); }
// Only the box glyph is the link; the text after it does not react to clicks. The line brings its
// own paragraph end.
WideString Check(int32_t id, bool on, const WideString& text) {
  return Link(id, WideString(1, on ? HB::kChecked : HB::kCheck)) + u" " + text + u"\r";
}

// Each sentence's first letter upper case: the text's first letter and those after ". ".
WideString UpperSentences(WideString text) {
  bool start = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Control codes neither take the capital nor end the wait for it, so a sentence that opens
    // with such a code still has its first later character raised.
    if (c < 0x20) continue;
    if (start && c != u' ') {
      text[i] = CharUpperW(c);
      start = false;
    }
    // The period counts only with a space after it, so the "5" in "1.5" does not start a sentence.
    if (c == u'.' && i + 1 < text.size() && text[i + 1] == u' ') start = true;
  }
  return text;
}

// A length in the chosen unit as a number for "%g".
double Units(int32_t twips) { return TwipsToUnits100(twips) / 100.0; }

// The numbers 1 to 5 in a numbering style.
WideString NumberSample(uint8_t style, bool pageNumbers) {
  WideString out;
  for (int n = 1; n <= 5; ++n) {
    if (n > 1) out += u", ";
    out += pageNumbers ? FormatNumber(n, style) : FormatNumberByStyle(n, style);
  }
  return out;
}

// The laid-out pages, when the document has them all.
bool PagesLaidOut(TDoc& d) { return d.FormattingComplete && d.Pages && d.Pages->Count > 0; }

// Some page shows a header or footer container.
bool ContainerShown(TDoc& d, const TField* container, int kind) {
  // Until the layout is complete nobody can tell, so the answer is yes and the description does
  // not claim too early that a header is not shown.
  if (!PagesLaidOut(d)) return true;
  for (int32_t i = 0; i < d.Pages->Count; ++i) {
    TPage* page = d.Pages->Get<TPage>(i);
    if (!page->Section) continue;
    const int slot = IsHeaderSlot(kind) ? page->HeaderSlot : page->FooterSlot;
    // Asks what the page's section shows rather than what it owns, so a page of a later section
    // that inherits this container counts too.
    if (slot == kind && d.ShownContainer(page->Section, kind) == container) return true;
  }
  return false;
}

// Some page of the section calls for a header or footer of the kind.
bool SectionHasPageOfKind(TDoc& d, TSection* s, int kind) {
  // Reads whatever pages exist now and gives false when there are none, so LinkClick lays out the
  // whole document before it asks.
  for (int32_t i = 0; d.Pages && i < d.Pages->Count; ++i) {
    TPage* page = d.Pages->Get<TPage>(i);
    const int slot = IsHeaderSlot(kind) ? page->HeaderSlot : page->FooterSlot;
    if (page->Section == s && slot == kind) return true;
  }
  return false;
}

// One empty paragraph (a container break only), or nothing but control codes.
bool IsBlankContainer(TDoc& d, const TField* container) {
  TTextRange r;
  if (!d.CopyFieldRange(container, r)) return true;
  // More than one paragraph counts as content even when each of them is empty.
  if (r.Start.Pos.Par != r.End.Pos.Par) return false;
  WideString text;
  d.GetText(r, 0, text);
  // A space is 0x20 and therefore content; an empty text passes as blank because all_of is true
  // for no characters.
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20 || c == 0xFFFC; });
}

// The section holds footnotes, and they stand at the bottom of the page.
bool FootnotesAtBottom(TDoc& d, const TSection& s) {
  if (s.FootnoteOptions.Location != 1) return false;
  TList notes;
  d.ListNotes(notes, 1);
  for (int32_t i = 0; i < notes.Count; ++i) {
    TTextRange r;
    // The place that counts is the note's mark in the text, not the note's own paragraphs. A note
    // without a mark, or whose mark has no range, is passed over.
    const TField* mark = notes.Get<TField>(i)->LinkedField;
    if (mark && d.CopyFieldRange(mark, r) && r.Start.Pos.Par >= s.FirstPar && r.Start.Pos.Par <= s.LastPar) return true;
  }
  return false;
}

// ----- The description, category by category ------------------------------------------------

void DescribeBreaks(TDoc& d, int32_t s, WideString& out) {
  TSection* sec = SectionOf(d, s);
  // A break's kind is stored in the section it ends, so the break before this section is read from
  // the previous one. The first section has none.
  if (s > 0) {
    TSection* prev = SectionOf(d, s - 1);
    out += UpperSentences(FormatMsgW(1952, {Link(SectionLink::kBreakBefore, MsgW(1948 + prev->BreakKind))})) + u" ";
    // SectionLinkTo takes a number, so passing the index s names the previous section: for s = 2
    // the link reads section 2 and the plain number is 3, this section.
    if (prev->BreakKind == 0 && FootnotesAtBottom(d, *prev))
      out += FormatMsgW(1953, {SectionLinkTo(s), static_cast<int>(s + 1)}) + u" ";
    out += u"\r";
  }
  // The last section gets no such line, since no section follows it.
  if (s + 1 < SectionCount(d)) {
    out += UpperSentences(FormatMsgW(1954, {Link(SectionLink::kBreakAfter, MsgW(1948 + sec->BreakKind))})) + u" ";
    if (sec->BreakKind == 0 && FootnotesAtBottom(d, *sec))
      out += FormatMsgW(1955, {SectionLinkTo(s + 1), static_cast<int>(s + 2)}) + u" ";
    out += u"\r";
  }
}

// Relies on DescribeSection having checked s, as the other describers do, and so uses the section
// without a null test.
void DescribePage(TDoc& d, int32_t s, WideString& out) {
  TSection* sec = SectionOf(d, s);
  const TPageParams& p = sec->Page;
  // A size that fits no known paper comes back as kCustomPaperRow, the fallback passed in, and is
  // then described by its width and height instead of a name.
  const int row = FindPaperSize(p.Width, p.Height, 0, kCustomPaperRow);
  // A page wider than high is landscape even when the file did not say so.
  const bool landscape = p.Landscape == 1 || p.Width > p.Height;
  const WideString suffix = Utf8ToWide(UnitSuffix());
  const WideString paper = row == kCustomPaperRow ? FormatMsgW(1959, {Units(p.Width), Units(p.Height), suffix})
                                                  : Utf8ToWide(PaperSizeName(row, landscape));
  out += FormatMsgW(1958, {paper, MsgW(landscape ? 1962 : 1961), Change(SectionLink::kPaper)}) + u"\r";
  out += FormatMsgW(1960, {Units(p.MarginLeft), suffix, Units(p.MarginTop), Units(p.MarginRight), Units(p.MarginBottom),
                           Units(p.HeaderDistance), Units(p.FooterDistance), Change(SectionLink::kMargins)}) +
         u"\r";
  if (s > 0 && SectionOf(d, s - 1)->BreakKind == 0) {
    // The pages show with the page settings of the section that starts them.
    TSection* shown = d.GetPageSetupSection(sec->FirstPar);
    // IndexOf counts from 0, hence the + 1. When no other section supplies the page setup, the
    // number falls back to s, which is the previous section's.
    const int32_t shownNumber = shown && shown != sec ? d.Sections->IndexOf(shown) + 1 : s;
    out += FormatMsgW(1956, {static_cast<int>(s + 1), SectionLinkTo(shownNumber), SectionLinkTo(s),
                             Link(SectionLink::kBreakBefore, MsgW(1957))}) +
           u"\r";
  }
  // Only the value 1 counts as on, the same test invertPage uses in LinkClick, so the box and the
  // toggle agree on any other value.
  out += Check(SectionLink::kMirror, p.MirrorMargins == 1, MsgW(1963));
}

void DescribeColumns(TDoc& d, int32_t s, WideString& out) {
  const TColumnSettings& c = SectionOf(d, s)->Columns;
  // A count of 0 reads as a single column too.
  if (c.Count <= 1) {
    out += FormatMsgW(1967, {Change(SectionLink::kColumns)}) + u"\r";
    return;
  }
  // Without a line between the columns an empty string fills the argument's place, so the change
  // link after it keeps its position in the message.
  out += FormatMsgW(1968, {static_cast<int>(c.Count), MsgW(c.EqualWidths ? 1969 : 1970),
                           c.LineBetween ? MsgW(1971) : WideString(), Change(SectionLink::kColumns)}) +
         u"\r";
}

void DescribePageNumbers(TDoc& d, int32_t s, WideString& out) {
  TSection* sec = SectionOf(d, s);
  // A negative start means that no start number is set; 0 is a real start and is shown in the
  // section's number format.
  const WideString start =
      sec->PageNumStart < 0 ? MsgW(1973) : FormatMsgW(1974, {FormatNumber(sec->PageNumStart, sec->PageNumFormat)});
  out += FormatMsgW(1972, {NumberSample(sec->PageNumFormat, true), start, Change(SectionLink::kPageNumbering)}) + u"\r";
}

void DescribeLineNumbers(TDoc& d, int32_t s, WideString& out) {
  const TPageParams& p = SectionOf(d, s)->Page;
  // An interval of zero or less means that lines are not numbered, and the other line settings are
  // then left out.
  if (p.LineNumberInterval <= 0) {
    out += MsgW(1975);
  } else {
    const WideString distance = p.LineNumberDistance <= 0 ? MsgW(688) : FormatMeasurementW(p.LineNumberDistance);
    // Capped so that the message id stays within 1977 to 1979: a stored 5 becomes 2 and picks
    // 1979.
    const uint8_t restart = std::min<uint8_t>(p.LineNumberRestartKind(), 2);
    // A start below 1 is shown as 1.
    out += FormatMsgW(1976, {static_cast<int>(std::max(p.LineNumberStart, 1)), distance,
                             static_cast<int>(p.LineNumberInterval), MsgW(1977 + restart)});
  }
  out += Change(SectionLink::kLineNumbers) + u"\r";
}

// For each kind, describes the section's own container, or else the nearest earlier section that
// supplies one, or else offers to make one. A section that follows a break of kind 0 lists only
// the containers it owns.
void DescribeHeadersFooters(TDoc& d, int32_t s, WideString& out) {
  TSection* sec = SectionOf(d, s);
  // The order of the sentences. The values index HeaderFooter and are also added to message ids,
  // where each group holds six messages in the order of the kinds.
  constexpr int kOrder[6] = {hfOddHeader, hfOddFooter, hfEvenHeader, hfEvenFooter, hfFirstHeader, hfFirstFooter};
  // The second argument is the action LinkClick decodes: 0 makes an empty container, 1 edits or
  // previews, 2 makes a copy of the one shown, 3 deletes.
  auto action = [](int kind, int a, int message) { return Link(SectionLink::HeaderFooter(kind, a), MsgW(message)); };
  const WideString noun[2] = {MsgW(2026), MsgW(2025)};
  if (s > 0 && SectionOf(d, s - 1)->BreakKind == 0) {
    out += FormatMsgW(2037, {static_cast<int>(s + 1), static_cast<int>(s + 1)});
    bool own = false;
    // Slots may be null; one that is set is enough to list the section's own headers and footers.
    for (TField* f : sec->HeaderFooter) own |= f != nullptr;
    if (own) {
      out += FormatMsgW(2038, {static_cast<int>(s + 1)});
      for (int kind : kOrder)
        if (sec->HeaderFooter[kind])
          out += FormatMsgW(1992 + kind, {action(kind, 1, 2015), action(kind, 3, 2017)}) + u"\r";
    } else {
      out += u"\r";
    }
  } else {
    for (int kind : kOrder) {
      TField* own = sec->HeaderFooter[kind];
      if (own) {
        if (IsBlankContainer(d, own)) {
          // In the first section a blank container hides nothing inherited, so it reads as if
          // there were none. Later on it stands in place of an earlier section's, so deleting it
          // has to be offered.
          if (s == 0)
            out += FormatMsgW(1986 + kind, {action(kind, 0, 2014)});
          else
            out += FormatMsgW(1980 + kind, {action(kind, 1, 2016), action(kind, 3, 2017)});
          out += u"\r";
        } else {
          out += FormatMsgW(1992 + kind, {action(kind, 1, 2016), action(kind, 3, 2017)}) + u"\r";
          if (!ContainerShown(d, own, kind)) out += FormatMsgW(2012, {noun[IsHeaderSlot(kind) ? 1 : 0]}) + u"\r";
        }
        continue;
      }
      int32_t supplier = -1;
      // Walks back and stops at the nearest section with its own container: for s = 4 with owners
      // at 1 and 3 it finds 3, and the link below reads section 4.
      for (int32_t j = s - 1; j >= 0 && supplier < 0; --j)
        if (SectionOf(d, j)->HeaderFooter[kind]) supplier = j;
      // No earlier section has one either, so there is nothing to copy and only action 0 is
      // offered.
      if (supplier < 0) {
        out += FormatMsgW(1986 + kind, {action(kind, 0, 2014)}) + u"\r";
      } else {
        // Action 2 starts the new container as a copy of what the pages show now, so making it
        // does not by itself change their look.
        const WideString create = Link(SectionLink::HeaderFooter(kind, 2),
                                       FormatMsgW(kCreateOwnHeaderFooter + kind, {static_cast<int>(s + 1)}));
        out += FormatMsgW(kInheritedHeaderFooter + kind,
                          {static_cast<int>(s + 1), static_cast<int>(s + 1), SectionLinkTo(supplier + 1), create}) +
               u"\r";
      }
    }
  }
  out += Check(SectionLink::kDifferentFirst, sec->Page.TitlePage == 1, FormatMsgW(2010, {static_cast<int>(s + 1)}));
  out += Check(SectionLink::kOddEven, sec->Page.FacingPages == 1, MsgW(2011));
}

void DescribeNotes(TDoc& d, int32_t s, WideString& out) {
  TSection* sec = SectionOf(d, s);
  const TNoteOptions& f = sec->FootnoteOptions;
  const TNoteOptions& e = sec->EndnoteOptions;
  auto format = [](const TNoteOptions& o) { return NumberSample(static_cast<uint8_t>(o.NumberFormat), false); };
  auto start = [](const TNoteOptions& o) {
    return FormatNumberByStyle(o.StartAt, static_cast<uint8_t>(o.NumberFormat));
  };
  // The restart value is capped at 2 here and at 1 for endnotes below, which keeps the ids within
  // 2042 to 2044 and 2042 to 2043.
  out += FormatMsgW(2039, {MsgW(f.Location == 0 ? 2040 : 2041), format(f), start(f),
                           MsgW(2042 + std::min<uint8_t>(f.Restart, 2)), Change(SectionLink::kFootnoteOptions)}) +
         u"\r";
  out += FormatMsgW(2045, {MsgW(e.Location == 2 ? 2046 : 2047), format(e), start(e),
                           MsgW(2042 + std::min<uint8_t>(e.Restart, 1)), Change(SectionLink::kEndnoteOptions)}) +
         u"\r";
  out += Check(SectionLink::kSuppressEndnotes, sec->Page.EndnotesAtDocEnd == 1, MsgW(1964));
  // The separators belong to the document, not to the section: bit 0 for footnotes and bit 1 for
  // endnotes. These two boxes therefore read the same in each section's description.
  out += Check(SectionLink::kFootnoteSeparators, (d.NoteSeparators & 1) != 0, MsgW(1965));
  out += Check(SectionLink::kEndnoteSeparators, (d.NoteSeparators & 2) != 0, MsgW(1966));
}

// The caret, in the highlighted section (moving there when it lies elsewhere), and the focus in
// the document: what follows acts on that section.
void GoToHighlighted() { ExecuteCommand(kGoToHighlightedSection); }

void RefreshAndFocus(TDoc* d) {
  RequestUIUpdate();
  // The click left the focus in the panel; giving it back lets typing go on in the document. A
  // document without a window is skipped.
  if (d && d->Form) d->Form->SetFocus();
}

// Runs an edit as one undoable "format sections" operation; true when it recorded anything.
template <class Edit>
bool AsOneOperation(TDoc& d, Edit&& edit) {
  TOperationGuard guard(d);
  TOperation* op = d.BeginOperation(kFormatSectionsCaption);
  guard.Hold(op);
  edit();
  d.PopOperation();
  guard.Release();
  // Read before the next call, which may drop an operation that recorded nothing; op must not be
  // touched after it.
  const bool changed = op->Count > 0;
  FinishCommitOrDrop(d, op);
  return changed;
}

// The header or footer of a kind made for a section in one operation: empty (in the Header or
// Footer style) or a copy of the one its pages show now. False when nothing was made.
bool MakeHeaderFooter(TDoc& d, TSection* s, int kind, bool copy) {
  TField* made = nullptr;
  AsOneOperation(d, [&] {
    // The copy is taken before the slot changes, while ShownContainer still gives the inherited
    // container.
    made = copy ? d.CopyContainer(d.ShownContainer(s, kind)) : d.CreateEmptyContainer(kind);
    if (!made) return;
    // ChangeSectionHeaders takes the full set of six slots, so the other five are copied over
    // unchanged; leaving them out would lose them.
    TField* slots[6];
    std::copy(std::begin(s->HeaderFooter), std::end(s->HeaderFooter), slots);
    slots[kind] = made;
    d.ChangeSectionHeaders(s, slots);
  });
  return made != nullptr;
}

void DeleteHeaderFooter(TDoc& d, TSection* s, int kind) {
  // Kept in a local because the slot no longer holds it when the container itself is to be
  // deleted.
  TField* own = s->HeaderFooter[kind];
  if (!own) return;
  AsOneOperation(d, [&] {
    TField* slots[6];
    std::copy(std::begin(s->HeaderFooter), std::end(s->HeaderFooter), slots);
    slots[kind] = nullptr;
    d.ChangeSectionHeaders(s, slots);
    // Has to follow the slot change, since until then the section still uses the container. Being
    // in the same operation, both steps are undone together.
    d.DeleteUnusedContainers({own});
  });
}

// A new untitled document with the text of a header or footer, one paragraph a line.
void PreviewContainer(TDoc& d, TField* container) {
  TTextRange r;
  if (!container || !d.CopyFieldRange(container, r)) return;
  WideString text;
  for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par; ++p) {
    TTextRange line = r;
    line.Start.Pos = TTextPos{p, p == r.Start.Pos.Par ? r.Start.Pos.Offset : 0};
    // Paragraphs before the last stop one position short of their length, which leaves out the
    // closing position: length 6 ends at offset 5. The max keeps a length of 0 from giving -1.
    line.End.Pos = TTextPos{p, p == r.End.Pos.Par ? r.End.Pos.Offset : std::max(0, d.ParLength(p) - 1)};
    WideString part;
    // An empty paragraph skips the text call but still adds its line break below, so blank lines
    // survive.
    if (line.End.Pos.Offset > line.Start.Pos.Offset) d.GetText(line, 0, part);
    std::erase_if(part, [](char16_t c) { return c < 0x20 && c != u'\t'; });
    // The break goes before each paragraph but the first, so the text does not end with an extra
    // empty line.
    if (p > r.Start.Pos.Par) text += u'\r';
    text += part;
  }
  TDoc* preview = NewEmptyDocument();
  if (!preview) return;
  if (!text.empty()) {
    preview->InsertStringOp(&text, 0);
    // The inserted text is not the user's work, so the new document starts out as unmodified.
    preview->Modified = 0;
  }
  preview->Repaint();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TSectionPanel* SectionPanel() { return PanelInstance(); }

// The index of the section the caret or selection lies in, or -1 when the selection runs over more
// than one section. Headers, footers and other text outside the body are traced back to a body
// section.
int32_t CaretSectionIndex(TDoc& d) {
  d.UpdateSectionRanges();
  // While a header or footer is edited, the page it is edited on decides, because several sections
  // can share one container.
  if (d.ActiveHeaderFooter) return d.Sections->IndexOf(d.GetSectionOfPage(d.HeaderFooterPage));
  if (d.HasSelection()) {
    TTextRange extent;
    d.Selection->GetExtent(extent);
    // The last paragraph of the body; positions are held to it so that a section is looked up only
    // for body paragraphs. The max covers a count of 0.
    const int32_t last = std::max(0, d.StoryCounts[0] - 1);
    // A selection outside the body has no section range of its own to compare, so the caret stands
    // in, held to the last body paragraph.
    if (d.GetStoryOfPar(extent.Start.Pos.Par) != 0)
      return d.Sections->IndexOf(d.GetParSection(std::min(d.Caret.Pos.Par, last)));
    const int32_t a = d.Sections->IndexOf(d.GetParSection(std::min(extent.Start.Pos.Par, last)));
    const int32_t b = d.Sections->IndexOf(d.GetParSection(std::min(extent.End.Pos.Par, last)));
    return a == b ? a : -1;
  }
  // With the caret outside the body, the remembered body caret is used instead.
  const int32_t par = d.GetStoryOfPar(d.Caret.Pos.Par) == 0 ? d.Caret.Pos.Par : d.BodyCaret.Pos.Par;
  return d.Sections->IndexOf(d.GetParSection(std::clamp(par, 0, std::max(0, d.StoryCounts[0] - 1))));
}

// The stored index may be out of date once sections have been removed, so it is checked at each
// use and turned into -1.
int32_t HighlightedSectionIndex(TDoc& d) {
  const int32_t i = d.SectionPanelSection;
  return i >= 0 && i < SectionCount(d) ? i : -1;
}

// The offset reaches a neighbour, for example -1 for the section before; null comes back past
// either end or when nothing is highlighted.
TSection* HighlightedSection(TDoc& d, int offset) {
  const int32_t i = HighlightedSectionIndex(d);
  return i < 0 ? nullptr : SectionOf(d, i + offset);
}

void ShowSectionInPanel(TDoc& d, TSection* section) {
  if (!section || !d.Sections) return;
  d.SectionPanelSection = d.Sections->IndexOf(section);
  RequestUIUpdate();
}

// Bit k of expanded opens category k: 0x05 opens 0 and 2 and leaves the rest as headings. An index
// without a section gives the same message as no highlighted section.
WideString DescribeSection(TDoc& d, int32_t s, uint8_t expanded) {
  d.UpdateSectionRanges();
  if (!SectionOf(d, s)) return MsgW(1940);
  WideString out;
  // Category 0 is about breaks between sections, so a document with a single section starts at 1.
  // The numbers of the others stay the same, and so do their bits.
  for (int k = SectionCount(d) > 1 ? 0 : 1; k < kCategoryCount; ++k) {
    const bool open = (expanded >> k) & 1u;
    if (!out.empty()) out += u"\r\x11\r";
    // The link id is the category number itself, which LinkClick takes as a request to open or
    // close it.
    out += Link(k, WideString(1, open ? HB::kBox : HB::kFilledBox));
    out += WideString{HB::kBold, HB::kPlainLink, HB::kHeader} + Utf8ToWide(std::to_string(k)) + HB::kHeaderEnd;
    out += MsgW(1941 + k);
    if (open) out += MsgW(kHeadingSuffix);
    out += WideString{HB::kBold, HB::kPlainLink} + u"\r";
    if (!open) continue;
    switch (k) {
      case 0:
        DescribeBreaks(d, s, out);
        break;
      case 1:
        DescribePage(d, s, out);
        break;
      case 2:
        DescribeColumns(d, s, out);
        break;
      case 3:
        DescribePageNumbers(d, s, out);
        break;
      case 4:
        DescribeLineNumbers(d, s, out);
        break;
      case 5:
        DescribeHeadersFooters(d, s, out);
        break;
      default:
        DescribeNotes(d, s, out);
        break;
    }
  }
  return out + u"\r\r";
}

WideString SectionLinkHint(int32_t id) {
  using namespace SectionLink;
  if (id == kBreakBefore || id == kBreakAfter) return MsgW(2018);
  if (id == kColumns) return MsgW(2019);
  if (id == kPaper) return MsgW(2020);
  if (id == kMargins) return MsgW(2021);
  if (id == kPageNumbering) return MsgW(2022);
  if (id == kLineNumbers) return MsgW(2023);
  if (id >= kFirstHeaderFooter && id < kDifferentFirst) {
    // Each kind owns four ids in a row, one per action: an offset of 9 is kind 2, action 1.
    const int kind = (id - kFirstHeaderFooter) / 4, a = (id - kFirstHeaderFooter) % 4;
    return FormatMsgW(2027 + a, {MsgW(IsHeaderSlot(kind) ? 2025 : 2026)});
  }
  if (id == kFootnoteOptions || id == kEndnoteOptions) return MsgW(2031);
  // Ids above kEndnoteOptions carry a section number, so kEndnoteOptions + 3 is section 3. A new
  // fixed link id must therefore not be placed above it.
  if (id > kEndnoteOptions) return FormatMsgW(2024, {static_cast<int>(id - kEndnoteOptions)});
  // The category and check box links fall through to here and show no hint.
  return {};
}

TSectionLinkKind SectionLinkKind(int32_t id) {
  using namespace SectionLink;
  // The span from kMirror to kEndnoteSeparators counts as toggles as a whole, so an ordinary link
  // id must not be put between them.
  const bool toggle =
      (id >= 0 && id <= 6) || (id >= kMirror && id <= kEndnoteSeparators) || id == kDifferentFirst || id == kOddEven;
  return toggle ? slkToggle : slkLink;
}

bool ApplySectionPageParams(TDoc& d, const TPageParams& page, const TTextRange& range) {
  // The result is false when the settings led to no recorded change.
  return AsOneOperation(d, [&] { d.ChangePageSettings(&page, &range); });
}

// ---------------------------------------------------------------------------------------------

void TSectionListBox::WndProc(TMessage& m) {
  // Hover tracking only watches the messages; they still go on to the base class below, so the
  // list's own mouse handling is kept.
  if (auto* panel = dynamic_cast<TSectionPanel*>(Parent())) {
    if (m.Msg == WM_MOUSEMOVE)
      panel->HoverRow(ItemAt(ScreenToClient(Application().CursorPos())));
    else if (m.Msg == WM_MOUSELEAVE)
      panel->HoverRow(-1);
  }
  TListBoxEx::WndProc(m);
}

TSectionPanel::TSectionPanel(TComponent* owner) : TControl(owner) {
  // The panel created last is the one SectionPanel() returns.
  PanelInstance() = this;
  Title = new TNonDlgLabel(this);
  Title->SetParent(this);
  Title->FontBold = true;
  Title->SetCaption(MsgW(1937));
  List = new TSectionListBox(this);
  List->SetParent(this);
  List->OwnerDraw = true;
  List->SetItemHeight(List->FontPixels + Scale(6));
  List->OnClick = [this](TObject*) { HighlightRow(List->ItemIndex()); };
  List->OnDblClick = [](TObject*) { ExecuteCommand(kGoToHighlightedSection); };
  List->OnDrawItem = [this](TListBox& list, TCanvas& c, int index, const TRect& r, uint8_t state) {
    DrawItem(list, c, index, r, state);
  };
  PropertiesLabel = new TNonDlgLabel(this);
  PropertiesLabel->SetParent(this);
  PropertiesLabel->FontBold = true;
  PropertiesLabel->SetCaption(MsgW(1939));
  Box = new THyperBox(this);
  Box->SetParent(this);
  Box->OnLinkClick = [this](THyperBox&, THyperBoxHLink& link, TPoint, bool dbl) {
    // The second press of a double click is ignored, or it would switch a check box or category
    // straight back.
    if (!dbl) LinkClick(link.Id);
  };
  Box->OnLinkHint = [](THintInfo& hint, int32_t id, int32_t) { hint.HintStr = SectionLinkHint(id); };
  Box->OnGetLinkCursor = [](int32_t) { return static_cast<int>(crHandPoint); };
  BoxMenu = new TPopupMenu(this);
  LoadCustomMenu(BoxMenu, "HYPERBOX");
  BoxMenu->OnItemClick = [this](TMenuItem* item) { MenuCommand(item->Command()); };
  Box->SetHandler(WM_RBUTTONUP, [this](TMessage&) {
    const TPoint p = Application().CursorPos();
    BoxMenu->Popup(p.x, p.y);
  });
  // Comes last because it uses the labels, the list and the box made above.
  UpdateColors();
}

TSectionPanel::~TSectionPanel() {
  // Clears the pointer only if it is still this panel's, so that deleting an older panel does not
  // unregister a newer one.
  if (PanelInstance() == this) PanelInstance() = nullptr;
}

void TSectionPanel::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

void TSectionPanel::UpdateColors() {
  Color = ToolbarColors().Background;
  for (TNonDlgLabel* label : {Title, PropertiesLabel}) {
    label->Color = Color;
    label->FontColor = SchemeColors().Text;
  }
  List->Color = Color;
  Box->ApplyThemeColors();
  Invalidate();
}

void TSectionPanel::DropDescription() {
  // With the text emptied, the next Update finds a difference, sets the description again and
  // breaks its lines anew.
  Box->Text.clear();
  UpdateColors();
}

void TSectionPanel::Resized() {
  if (!ActiveDocument()) {
    // Without a document the layout is put off; Update does it once there is one.
    LayoutPending = true;
    return;
  }
  LayOut();
}

void TSectionPanel::LayOut() {
  LayoutPending = false;
  const int32_t labelHeight = InterfaceMetrics().InterfaceFont.Pixels + Scale(4);
  Title->SetBounds(0, 0, Width(), labelHeight);
  // The list keeps to 100 pixels at every scale, or less in a short panel.
  const int32_t listHeight = std::min(100, PercentOf(Height(), 40));
  List->SetBounds(0, labelHeight, Width(), listHeight);
  const int32_t secondTop = labelHeight + listHeight + Scale(2) * 2;
  PropertiesLabel->SetBounds(0, secondTop, Width(), labelHeight);
  const int32_t boxTop = secondTop + labelHeight;
  const int32_t line = std::max(1, Box->GetLineHeight());
  const int32_t border = 2;
  // What is left below the heading, less a gap of 2 and both borders; never negative in a very
  // short panel.
  const int32_t room = std::max(0, Height() - boxTop - 2 - 2 * border);
  // The height is cut to whole lines so that no half line shows: a room of 205 with lines of 20
  // gives 10 lines, 200, plus 4 for the borders.
  Box->SetBounds(0, boxTop, Width(), room / line * line + 2 * border);
  // The width may have changed, so the text is wrapped again.
  Box->BreakLines();
}

void TSectionPanel::Update() {
  TDoc* d = ActiveDocument();
  // Nothing is refreshed while the document shows a hover highlight.
  if (!d || d->HoverShown) return;
  if (LayoutPending) LayOut();
  d->UpdateSectionRanges();
  UpdateColors();
  const int32_t count = SectionCount(*d);
  std::vector<WideString> rows;
  for (int32_t i = 0; i < count; ++i) rows.push_back(FormatMsgW(1938, {static_cast<int>(i + 1)}));
  // Set only when the rows differ, so an ordinary update does not rebuild the list.
  if (rows != List->Items) List->Items = rows;
  // The caret's section is highlighted when the caret comes to it; a row the user picked stays
  // until then.
  const int32_t caret = CaretSectionIndex(*d);
  // The highlight follows the caret when the document or the caret's section changes, and also
  // when the stored index no longer names a section. Otherwise a picked row would be lost at the
  // next update.
  if (d != caretDoc_ || caret != caretSection_ || HighlightedSectionIndex(*d) < 0) {
    caretDoc_ = d;
    caretSection_ = caret;
    d->SectionPanelSection = caret;
  }
  // A selection over several sections clears the highlight at each update, even if the user has
  // picked a row since.
  if (caret < 0 && d->HasSelection()) d->SectionPanelSection = -1;
  const int32_t s = HighlightedSectionIndex(*d);
  if (List->ItemIndex() != s) List->SetItemIndex(s);
  int32_t top = std::clamp(d->SectionPanelTop, 0, std::max(0, count - 1));
  // Both max calls guard the division and the scrolling below against a list or row height of 0.
  const int32_t visible = std::max(1, List->Height() / std::max(1, List->ItemHeight()));
  if (s >= 0 && s < top) top = s;
  // Scrolls just far enough to show the row at the bottom: with 5 rows visible and s = 7, top
  // becomes 3.
  if (s >= top + visible) top = s - visible + 1;
  if (List->TopIndex != top) List->SetTopIndex(top);
  const WideString text = s < 0 ? MsgW(1940) : DescribeSection(*d, s, GeneralOptions.CBCats[0]);
  // The whole description is built at each update but set and wrapped only when it differs.
  if (text != Box->Text) {
    Box->Text = text;
    Box->BreakLines();
  }
  List->Invalidate();
}

// Besides painting a row, this stores the list's scroll position in the document and picks up a
// row selected without a click, so the panel's state depends on painting.
void TSectionPanel::DrawItem(TListBox& list, TCanvas& c, int index, const TRect& r, uint8_t state) {
  const bool selected = (state & odSelected) != 0;
  uint32_t text = 0, back = 0;
  SetPanelItemColors(list, selected, text, back);
  c.FillRectColor(r, back);
  c.FontColor = text;
  c.BkMode = bkTransparent;
  SetUiFont(c, list.FontPixels, false);
  // An index past the end, as after the list has shrunk, draws an empty row.
  const WideString& row = index < static_cast<int>(list.Items.size()) ? list.Items[index] : WideString();
  c.TextOut(r.left + Scale(4), r.top + Scale(2), row);
  if (TDoc* d = ActiveDocument()) {
    d->SectionPanelTop = list.TopIndex;
    const int32_t highlighted = list.ItemIndex();
    // The comparison ends the cycle: once the document holds the new row, later paints ask for no
    // further update.
    if (highlighted >= 0 && highlighted != d->SectionPanelSection) {
      d->SectionPanelSection = highlighted;
      d->AdvanceHoverHighlight();
      RequestUIUpdate();
    }
  }
}

void TSectionPanel::HighlightRow(int row) {
  TDoc* d = ActiveDocument();
  if (!d || row < 0 || row >= SectionCount(*d)) return;
  // Stored before the list's index is set, so a repaint finds the two equal and DrawItem does not
  // start another update.
  d->SectionPanelSection = row;
  if (List->ItemIndex() != row) List->SetItemIndex(row);
  RequestUIUpdate();
}

// Highlights in the document the text of the section under the mouse; -1 or a row without a
// section ends it.
void TSectionPanel::HoverRow(int row) {
  TDoc* d = ActiveDocument();
  if (!d || !(ViewOptions.Flags & kHoverPreviewsFlag)) return;
  // No preview while a control has captured the mouse, the application is inactive, the list is
  // disabled or a header is edited, nor with a single section, where it would cover the whole
  // body.
  const bool allowed = !Application().Capture() && Application().ActiveWindow() && List->Enabled() &&
                       !d->ActiveHeaderFooter && SectionCount(*d) >= 2;
  TSection* s = allowed && row >= 0 ? SectionOf(*d, row) : nullptr;
  if (!s) {
    // The fade starts only when a row was hovered before, so mouse moves over empty space do not
    // start it again and again.
    if (hoverRow_ >= 0) d->StartHighlightFade(0);
    hoverRow_ = -1;
    return;
  }
  // Further moves within the same row change nothing.
  if (row == hoverRow_) return;
  hoverRow_ = row;
  d->UpdateSectionRanges();
  TCompoundFragment ranges;
  ranges.AddRangeRec(TextRange(s->FirstPar, 0, s->LastPar, d->ParLength(s->LastPar)));
  d->SetHoverHighlight(ranges, false);
}

void TSectionPanel::MenuCommand(int32_t id) {
  // Command 6590 opens the seven categories and 6591 closes them, both keeping bit 7: 0x85 becomes
  // 0xFF or 0x80.
  if (id == 6590) GeneralOptions.CBCats[0] = 0x7F | (GeneralOptions.CBCats[0] & 0x80);
  if (id == 6591) GeneralOptions.CBCats[0] &= 0x80;
  if (id == 6590 || id == 6591) {
    Update();
    RequestUIUpdate();
  }
}

// Dispatches by id: categories first, then section numbers, then the links that act on the
// highlighted section. Cases that end with break reach the refresh at the bottom; the early
// returns skip it.
void TSectionPanel::LinkClick(int32_t id) {
  using namespace SectionLink;
  TDoc* d = ActiveDocument();
  if (!d) return;
  // Handled before the read-only check, since opening a category changes only the options and not
  // the document.
  if (id >= 0 && id < kCategoryCount) {
    GeneralOptions.CBCats[0] ^= static_cast<uint8_t>(1u << id);
    Update();
    RequestUIUpdate();
    return;
  }
  if (d->CheckReadOnly()) return;
  if (id > kEndnoteOptions) {
    // The id less kEndnoteOptions is the section number, and one less again is the row: number 3
    // highlights row 2.
    HighlightRow(id - kEndnoteOptions - 1);
    Update();
    return;
  }
  d->UpdateSectionRanges();
  TSection* s = HighlightedSection(*d);
  if (!s) return;
  const int32_t index = d->Sections->IndexOf(s);
  // Worked out at each call, not once, because a dialog or command run in between may have moved
  // the paragraphs.
  auto sectionRange = [&] {
    d->UpdateSectionRanges();
    return TextRange(s->FirstPar, 0, s->LastPar, d->ParLength(s->LastPar));
  };
  // Works on a copy of the page settings, so the section itself changes only through the undoable
  // operation. Any value but 1 is switched to 1.
  auto invertPage = [&](uint8_t TPageParams::*field) {
    GoToHighlighted();
    TPageParams page = s->Page;
    page.*field = page.*field == 1 ? 0 : 1;
    ApplySectionPageParams(*d, page, sectionRange());
  };
  switch (id) {
    case kBreakBefore:
    case kBreakAfter: {
      if (d->ActiveHeaderFooter) ExecuteCommand(kEndHeaderFooterEditing);
      // The break before a section is at the end of the previous one, so the caret goes there for
      // the menu's commands to act on: with FirstPar 12 and a paragraph 11 of length 6, to offset
      // 5.
      if (id == kBreakBefore && s->FirstPar > 0) {
        d->SetCaret(s->FirstPar - 1, std::max(0, d->ParLength(s->FirstPar - 1) - 1), 0, -1);
        d->EnsureCaretVisible(0);
      } else {
        d->SetCaret(s->LastPar, std::max(0, d->ParLength(s->LastPar) - 1), 0, -1);
      }
      // Keeps the described section as the highlighted one, although for the break before the
      // caret now lies in the section ahead of it.
      d->SectionPanelSection = index;
      std::unique_ptr<TPopupMenu> menu(new TPopupMenu(nullptr));
      LoadCustomMenu(menu.get(), "SECTBREAK");
      menu->OnItemClick = [](TMenuItem* item) {
        // Items without a command of their own are ignored.
        if (item->Command() > 0) ExecuteCommand(static_cast<TCommandId>(item->Command()));
      };
      menu->OnInitPopup = [](TMenu*, TMenuItem* parent) {
        // The check marks are read when the menu opens, after the caret has moved, so they show
        // the state at the chosen break.
        for (int i = 0; parent && i < parent->Count(); ++i) {
          TMenuItem* item = parent->Items(i);
          item->Checked = GetCommandState(static_cast<TCommandId>(item->Command())) != 0;
        }
      };
      const TPoint p = Application().CursorPos();
      menu->Popup(p.x, p.y);
      break;
    }
    case kColumns: {
      GoToHighlighted();
      // Set only around the command and cleared right after, so that the same dialog opened from
      // elsewhere is not limited to one section.
      CommandStateFlags() |= kThisSectionOnly;
      ExecuteCommand(kColumnsCommand);
      CommandStateFlags() &= ~kThisSectionOnly;
      break;
    }
    case kPaper:
    case kMargins: {
      GoToHighlighted();
      TPageParams page = s->Page;
      uint8_t applyTo = 3;
      // Both links open the same dialog; this chooses the tab it starts on.
      PageFormatLastPage() = id == kPaper ? kPaperTab : kMarginsTab;
      CommandStateFlags() |= kThisSectionOnly;
      const bool ok = ExecutePageFormatForm(d, page, applyTo);
      CommandStateFlags() &= ~kThisSectionOnly;
      // The edit covers this section's range, whatever the dialog left in applyTo.
      if (ok) ApplySectionPageParams(*d, page, sectionRange());
      break;
    }
    case kMirror:
      invertPage(&TPageParams::MirrorMargins);
      break;
    case kSuppressEndnotes:
      invertPage(&TPageParams::EndnotesAtDocEnd);
      break;
    case kDifferentFirst:
      invertPage(&TPageParams::TitlePage);
      break;
    case kOddEven:
      invertPage(&TPageParams::FacingPages);
      break;
    case kFootnoteSeparators:
    case kEndnoteSeparators:
      // The xor flips one of the two bits and leaves the other: 3 becomes 2 for footnotes and 1
      // for endnotes.
      d->DoOperation1(okSetNoteSeparators,
                      static_cast<TOpArg>(d->NoteSeparators ^ (id == kFootnoteSeparators ? 1 : 2)));
      break;
    case kPageNumbering:
      GoToHighlighted();
      ExecuteCommand(kPageNumberingCommand);
      break;
    case kLineNumbers: {
      GoToHighlighted();
      TLineNumbering numbering = LineNumberingOf(s->Page);
      if (!ExecuteLineNumForm(numbering)) break;
      // Copied after the dialog, and only the line numbering is replaced, so the section's other
      // page settings stay as they are.
      TPageParams page = s->Page;
      SetLineNumbering(page, numbering);
      ApplySectionPageParams(*d, page, sectionRange());
      break;
    }
    case kFootnoteOptions:
    case kEndnoteOptions: {
      TNoteOptions notes[2] = {s->FootnoteOptions, s->EndnoteOptions};
      TInsertNote_Options options;
      options.NoteKind = id == kFootnoteOptions ? 1 : 2;
      options.FootnoteMarkFormat = d->FootnoteMarkFormat;
      options.EndnoteMarkFormat = d->EndnoteMarkFormat;
      uint8_t applyTo = 3;
      if (ExecuteFootnoteForm(d, notes[0], notes[1], applyTo, true, true, options) != nrApply) break;
      // The caret is left alone when it already stands in the section without a selection;
      // otherwise it goes to the section's start.
      const bool inPlace = !d->HasSelection() && d->GetParSection(d->Caret.Pos.Par) == s;
      if (!inPlace) d->SetCaret(s->FirstPar, 0, 0, -1);
      const TTextRange range = sectionRange();
      d->FormatSections(3, &range, notes, 2, reinterpret_cast<TOpArg>(&options));
      break;
    }
    default: {
      if (id < kFirstHeaderFooter || id >= kDifferentFirst) return;
      // The reverse of SectionLink::HeaderFooter: an offset of 14 is kind 3, action 2.
      const int kind = (id - kFirstHeaderFooter) / 4, action = (id - kFirstHeaderFooter) % 4;
      const WideString noun = MsgW(IsHeaderSlot(kind) ? 2025 : 2026);
      if (action == 0) {
        const bool first = kind == hfFirstHeader || kind == hfFirstFooter;
        if (first && s->Page.TitlePage != 1) {
          if (!AskYesNo(FormatMsg(2032, {static_cast<int>(index + 1), WideToUtf8(noun)}))) return;
          // The page option is switched through its own link, so it is a separate operation and is
          // undone apart from the new header.
          LinkClick(kDifferentFirst);
        } else if (!first && s->Page.FacingPages != 1) {
          if (!AskYesNo(Msg(2033))) return;
          LinkClick(kOddEven);
        }
      }
      TField* own = s->HeaderFooter[kind];
      // Clicking the edit link of the container being edited ends the editing.
      if (action == 1 && d->ActiveHeaderFooter && d->ActiveHeaderFooter == own) {
        d->EditHeaderFooter(false, -1, nullptr);
        break;
      }
      // Editing is ended before the slots change, as the container being edited could be the one
      // replaced or deleted.
      if (d->ActiveHeaderFooter) ExecuteCommand(kEndHeaderFooterEditing);
      if (action == 0 || action == 2) {
        // Read after the page option was switched, so the undo below takes back only the new
        // container and not that option.
        const uint32_t before = d->GetLastOperationSerial();
        if (!MakeHeaderFooter(*d, s, kind, action == 2)) break;
        // The check that follows reads the pages' header and footer slots, which must already
        // reflect the change.
        d->FormatAllPages();
        if (!SectionHasPageOfKind(*d, s, kind)) {
          // Undo runs only if an operation was really recorded; otherwise it would take back the
          // user's previous edit. The redo history is cleared so that the withdrawn container
          // cannot be brought back.
          if (d->GetLastOperationSerial() != before) {
            d->Undo(true);
            d->ClearRedoHistory();
            d->FormatAllPages();
          }
          ShowInfo(FormatMsg(2034, {WideToUtf8(noun), static_cast<int>(index + 1)}));
        }
      } else if (action == 1) {
        TField* shown = own ? own : d->ShownContainer(s, kind);
        d->FormatAllPages();
        int32_t page = -1;
        // Stops at the first page that shows the container, which may belong to another section
        // that shares it.
        for (int32_t i = 0; d->Pages && i < d->Pages->Count && page < 0; ++i) {
          TPage* p = d->Pages->Get<TPage>(i);
          const int slot = IsHeaderSlot(kind) ? p->HeaderSlot : p->FooterSlot;
          if (slot == kind && d->ShownContainer(p->Section, kind) == shown) page = i;
        }
        // With no page to edit it on, the text can only be viewed, as a copy in a new document.
        if (page < 0) {
          const std::string text =
              FormatMsg(2035, {WideToUtf8(noun), static_cast<int>(index + 1)}) + FormatMsg(2036, {WideToUtf8(noun)});
          if (AskYesNo(text)) PreviewContainer(*d, shown);
          // Leaves without the refresh below, which would pull the focus from the preview back to
          // this document.
          return;
        }
        d->EditHeaderFooter(true, page, nullptr, kind);
      } else {
        DeleteHeaderFooter(*d, s, kind);
        d->FormatAllPages();
      }
      break;
    }
  }
  RefreshAndFocus(d);
}
