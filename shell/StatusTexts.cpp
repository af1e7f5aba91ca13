/*
 * Turns the active document's state into the status bar's texts and drives the bar's message and
 * progress modes. UpdateStatusTexts is the refresh: it gathers the facts once with
 * CollectStatusFacts, formats them per panel with StatusPanelText, keeps the results for
 * StatusPanel and SearchCountLine, and hands them to the bar with the spelling, selection and
 * notification state. The progress functions keep their own record in ProgressDisplay and redraw
 * the bar from it, so a run can be suspended and resumed. InstallStatusDisplay must have run
 * before code that goes through InterfaceLink reaches them. All state is global to the process and
 * has no locking.
 */
#include "shell/StatusTexts.h"

#include <algorithm>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Statistics.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/NotificationStore.h"
#include "foundation/Paths.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"
#include "shell/MainLayout.h"
#include "shell/StandIns.h"
#include "shell/StatusBar.h"

namespace {

// The texts of the last refresh that found the bar shown; a panel switched off in the options
// holds an empty text.
WideString panels[kStatusPanelKinds];
WideString searchLine;
int32_t lastViewMode = -1;

WideString Grouped(int64_t n) { return Utf8ToWide(FormatGroupedNumber(n)); }

// Pagination beyond 1,000 pages that has not reached the end shows "1000+".
WideString PageCountText(const TStatusFacts& f) {
  // With 1,340 pages laid out so far and the end not reached this gives "1000+"; once pagination
  // is complete the same count gives "1340".
  if (f.PaginationIncomplete) return IntToStrW(std::min(f.PageCount, 1000)) + u"+";
  return IntToStrW(f.PageCount);
}

// The counts of the active document's selection, counted again only when the selection or the
// text changed since the last refresh.
TParCounts SelectionCounts(TDoc& doc) {
  // One entry serves all documents, so changing to another one counts again. Bounds holds the
  // ranges flattened as start, end, start, end, which lets a plain vector comparison detect any
  // moved range.
  struct TCache {
    const TDoc* Doc = nullptr;
    uint32_t Stamp = 0;
    int32_t ParCount = -1;
    std::vector<TTextPos> Bounds;
    TParCounts Counts;
  };
  static TCache cache;
  std::vector<TTextPos> bounds;
  const TCompoundFragment& sel = *doc.Selection;
  bounds.reserve(static_cast<size_t>(sel.Count()) * 2);
  for (int32_t i = 0; i < sel.Count(); ++i) {
    bounds.push_back(sel.Ranges(i)->Start.Pos);
    bounds.push_back(sel.Ranges(i)->End.Pos);
  }
  // The bounds are moved into the cache only after the comparison; on a hit the local vector is
  // simply dropped.
  if (cache.Doc != &doc || cache.Stamp != doc.ContentStamp || cache.ParCount != doc.ParCount() || cache.Bounds != bounds) {
    cache.Doc = &doc;
    cache.Stamp = doc.ContentStamp;
    cache.ParCount = doc.ParCount();
    cache.Bounds = std::move(bounds);
    cache.Counts = CountRanges(doc, sel);
  }
  return cache.Counts;
}

}  // namespace

WideString StatusPanelText(int kind, const TStatusFacts& f) {
  // Kind 18 passes this guard but returns an empty text itself without a document, so no case
  // formats the facts of a missing one.
  if (!f.HasDocument && kind != 18) return WideString();
  switch (kind) {
    case 0:
      // Only view kind 0 has a page number to show; the others give the section alone.
      if (f.ViewKind != 0) return FormatMsgW(SSec, {f.Section, f.SectionCount});
      return FormatMsgW(SPageSec, {f.Page, PageCountText(f), f.Section, f.SectionCount});
    case 1:
      if (!f.VerticalPosition.empty()) return FormatMsgW(SAtLineCol, {f.VerticalPosition, f.Line, f.Column});
      return FormatMsgW(SLineCol, {f.Line, f.Column});
    case 2:
      return f.Modified ? MsgW(SModified) : WideString();
    case 3:
      return MsgW(f.Overtype ? SOvr : SIns457);
    case 5:
      return f.Language;
    case 7:
      return FormatMsgW(SChars, {Grouped(f.CharsNoSpaces)});
    case 8:
      return FormatMsgW(SChars, {Grouped(f.Chars)});
    case 9:
      return FormatMsgW(SWords, {Grouped(f.Words)});
    case 10:
      // A negative size means that no counted document has a file size to offer, which differs
      // from a file of 0 bytes.
      return f.Bytes < 0 ? WideString() : FormatMsgW(SBytes924, {Grouped(f.Bytes)});
    case 11: {
      const int64_t s = f.EditingSeconds;
      // Hours are not wrapped into days: 3,725 seconds give 01:02:05 and 360,000 give 100:00:00.
      return Utf8ToWide(Format("%.2d:%.2d:%.2d", {s / 3600, s / 60 % 60, s % 60}));
    }
    case 12:
      // Under a minute of editing the rate says nothing yet.
      if (f.EditingSeconds < 60) return WideString();
      // The check above also keeps the divisor from being 0. The division rounds down: 500
      // characters in 90 seconds give 333.
      return FormatMsgW(SCharsMin, {f.TypedChars * 60 / f.EditingSeconds});
    case 13:
      // The progress is capped below, so 1,250 words towards a target of 1,000 read as 1,000 of
      // 1,000.
      if (f.TargetKind == 0 || f.Target <= 0) return WideString();
      return FormatMsgW(f.TargetKind == 2 ? SOfChars : SOfWords,
                        {std::min(f.TargetProgress, f.Target), f.Target});
    case 18:
      return f.HasDocument ? Utf8ToWide(Format("%d%%", {f.Zoom})) : WideString();
    default:
      return WideString();
  }
}

TStatusFacts CollectStatusFacts() {
  TStatusFacts f;
  TDoc* doc = GetActiveDoc();
  if (!doc) return f;
  f.HasDocument = true;
  f.ViewKind = doc->ViewKind;
  f.Zoom = doc->Zoom;
  f.Modified = doc->Modified != 0;
  f.Overtype = OvertypeMode != 0;
  // At least 1 even before there are pages, because the clamp of the page number below needs an
  // upper bound not under its lower one.
  f.PageCount = std::max(1, doc->Pages ? doc->Pages->Count : 1);
  f.PaginationIncomplete = doc->BackgroundStopped != 0 && f.PageCount >= 1000;
  // The caret's page counts from 0, the panel from 1. The clamp covers a caret page that lies
  // outside the present page count.
  f.Page = std::clamp(doc->Caret.Page + 1, 1, f.PageCount);
  f.SectionCount = std::max(1, doc->Sections ? doc->Sections->Count : 1);
  if (doc->Sections && doc->Caret.Pos.Par < doc->ParCount())
    f.Section = std::max(0, doc->Sections->IndexOf(doc->GetParSection(doc->Caret.Pos.Par))) + 1;
  f.Line = doc->Caret.Line + 1;
  // Stays 0 when the caret has no line, and the column is then counted from the paragraph's start.
  // With a line starting at 40, a caret offset of 57 gives column 18.
  int32_t lineStart = 0;
  if (TLine* line = doc->CaretLine()) {
    lineStart = line->PosStart;
    // In the page view the caret's line has a place on its page: its top, measured from the
    // page's top edge in the measurement unit, leads the panel.
    if (f.ViewKind == 0 && line->Box->Page) {
      const TBox* box = line->Box;
      // The line's top is relative to the inside of its box, so the box's top inset is added
      // before converting to the page's coordinates.
      const int32_t y = box->OffsetToAncestorTwips(0, box->Insets.top + line->Top, box->Page).y;
      f.VerticalPosition = FormatMeasurementW(std::max(0, y));
    }
  }
  f.Column = std::max(0, doc->Caret.Pos.Offset - lineStart) + 1;
  if (const int32_t lang = doc->TypingFormat.Language; lang > 0 && lang != static_cast<int32_t>(kUndefined32))
    f.Language = GetLanguageName(static_cast<uint32_t>(lang));
  // The counts of the statistics, over the documents of the remembered order when several are
  // listed; the file sizes of the counted documents that have a file of their own.
  std::vector<TDoc*> counted = StatisticsDocuments();
  // A list of fewer than two is replaced by the active document, even if its single entry is
  // another one.
  if (counted.size() < 2) counted = {doc};
  for (TDoc* d : counted) {
    f.Words += d->StatWords;
    f.Chars += d->StatChars;
    f.CharsNoSpaces += d->StatCharsNoSpaces;
    // The inner max turns the negative "no size" into 0 before the first addition, so files of 300
    // and 500 bytes add up to 800 and not to one less.
    if (d->FileSize >= 0 && !d->OpenedFromCopy && !d->FileName.empty()) f.Bytes = std::max<int64_t>(f.Bytes, 0) + d->FileSize;
  }
  // A selection is counted instead (the file size stays the documents').
  if (doc->Selection && doc->HasSelection()) {
    // These replace the sums above, also when several documents were counted.
    const TParCounts c = SelectionCounts(*doc);
    f.Selection = true;
    f.Words = c.Words;
    f.Chars = c.Chars;
    f.CharsNoSpaces = c.CharsNoSpaces;
  }
  const TEditingRecord& e = EditingRecord(doc);
  f.EditingSeconds = static_cast<int64_t>(e.ActiveMs / 1000);
  f.TypedChars = e.TypedChars;
  if (doc->WritingTarget > 0 && doc->WritingTargetRef != 0x7FFFFFFF) {
    // Shifted by one so that 0 can stand for no target: kind 1 counts words and kind 2 characters.
    f.TargetKind = static_cast<uint8_t>(doc->WritingTargetKind + 1);
    f.Target = doc->WritingTarget;
    f.TargetProgress = WritingTargetProgress(*doc);
  }
  return f;
}

WideString BuildSearchCountLine(int64_t matches, bool running, bool headerFooter, int32_t progressCounter) {
  // A finished count of 0 or 1 shows nothing, while a running one is shown from 0 matches on.
  if (!running && matches <= 1) return WideString();
  WideString text;
  if (running) {
    // Three dots moving within five places, four frames.
    static const char16_t* const kFrames[4] = {u"...  ", u" ... ", u"  ...", u" ... "};
    // The cast keeps the index within 0 to 3 even for a negative counter: -1 becomes 4294967295,
    // whose remainder is 3.
    text += kFrames[static_cast<uint32_t>(progressCounter) % 4];
    text += u' ';
  }
  // After the early return above, a single match gets here only while the count is running. The
  // plural text then carries a "+" after the number, as more may follow.
  if (matches == 1)
    text += MsgW(headerFooter ? SOneInstanceInHeaderFooter : SOneInstanceInDocument);
  else
    text += FormatMsgW(headerFooter ? SInstancesInHeaderFooter : SInstancesInDocument,
                       {Grouped(matches) + (running ? u"+" : u"")});
  // The links: more options, help and close (ids 2, 3, 4).
  auto link = [&text](char16_t id, const char16_t* label) {
    // A link is written as \x01 \x02 id \x03 label \x01, with the id as a digit character. The ids
    // must agree with TStatusBar::InstancesLinkClick, where 4 closes the strip by falling under
    // "any other".
    text += u"  ";
    text += u'\x01';
    text += u'\x02';
    text += id;
    text += u'\x03';
    text += label;
    text += u'\x01';
  };
  link(u'2', u"[...]");
  link(u'3', u"[?]");
  link(u'4', u"[X]");
  return text;
}

// Callers change the counts through this reference; the line shows them at the next
// UpdateStatusTexts.
TSearchCount& SearchCount() {
  static TSearchCount s;
  return s;
}

void UpdateStatusTexts() {
  TMainForm2* form = MainForm();
  const bool shown = ShouldShowStatusBar();
  // Returning here leaves the stored texts and lastViewMode as they were, so a view change made
  // while the bar is hidden is still noticed by the next refresh that shows it.
  if (!shown) {
    if (form) form->StatusBar()->Hide();
    return;
  }
  TDoc* doc = GetActiveDoc();
  // No document counts as view kind 1, so opening one in that view does not reset the caret
  // panels' widths.
  const int32_t viewMode = doc ? doc->ViewKind : 1;
  const bool viewChanged = viewMode != lastViewMode;
  lastViewMode = viewMode;
  const TStatusFacts facts = CollectStatusFacts();
  for (int kind = kStatusPanelKinds - 1; kind >= 0; --kind)
    panels[kind] = (ViewOptions.SBarPanels3 >> kind) & 1 ? StatusPanelText(kind, facts) : WideString();
  if (form) {
    TStatusBar* bar = form->StatusBar();
    // The caret panels fit the texts of the new view mode.
    if (viewChanged) bar->ResetPanelWidth(0), bar->ResetPanelWidth(1);
    for (int kind = 0; kind < kStatusPanelKinds; ++kind) bar->SetPanelText(kind, panels[kind]);
    if (!bar->Visible()) form->ArrangeBars();
  }
  if (form) {
    // The spelling indicator is drawn by the status bar from what it is handed here.
    TStatusBar::TSpellIndicator spell;
    // When not shown, the other fields keep their defaults, so two hidden states compare equal and
    // cause no repaint.
    spell.Shown = doc && ((ViewOptions.SBarPanels3 >> 6) & 1);
    if (spell.Shown) {
      spell.AsYouType = (GeneralOptions.SCFlags & 0x80) != 0;
      spell.State = doc->SpellState;
      // The frame is 0 outside a running check, which keeps a changing SpellFrame from repainting
      // the bar for nothing.
      spell.Frame = spell.AsYouType && spell.State == ssChecking ? form->SpellFrame : 0;
    }
    if (form->StatusBar()->CountsOfSelection != facts.Selection) {
      form->StatusBar()->CountsOfSelection = facts.Selection;
      form->StatusBar()->Invalidate();
    }
    // The notification panel: shown while there are items, its glyph by whether one is unread,
    // left out while the blink is on.
    const TNotificationState& notes = NotificationState();
    // One unread item with BlinkPhase 1 gives 1 + 1 + 2 = 4; with only read items and no blink it
    // is 1.
    const uint8_t look = notes.Notifications.empty() ? 0 : 1 + AnyUnreadNotification() + 2 * notes.BlinkPhase;
    if (look != form->StatusBar()->NotificationLook) {
      form->StatusBar()->NotificationLook = look;
      // The panel comes and goes with the items, so what is hidden has to be worked out again
      // before the repaint.
      form->StatusBar()->UpdateHiddenPanels();
      form->StatusBar()->Invalidate();
    }
    if (!(spell == form->StatusBar()->SpellIndicator)) {
      form->StatusBar()->SpellIndicator = spell;
      form->StatusBar()->Invalidate();
    }
    form->ArmWorkTimers();
  }
  const TSearchCount& search = SearchCount();
  searchLine = doc ? BuildSearchCountLine(search.Matches, search.Running, search.HeaderFooter, search.Progress)
                   : WideString();
  // Without a search of the find panel the line reports the highlighted instances of the
  // selected text, once they are all found.
  if (searchLine.empty() && doc && doc->MatchState == -2 && doc->MatchCount() > 1)
    searchLine = BuildSearchCountLine(doc->MatchCount(), false, doc->ActiveHeaderFooter != nullptr, 0);
  // An empty line hides the strip.
  if (form) form->StatusBar()->SetInstancesLine(searchLine);
}

// An index out of range yields a shared empty text, so the returned reference is valid in either
// case. Its content changes with the next refresh.
const WideString& StatusPanel(int kind) {
  static const WideString none;
  return kind >= 0 && kind < kStatusPanelKinds ? panels[kind] : none;
}
const WideString& SearchCountLine() { return searchLine; }

// ---- Nested messages

namespace {
int32_t nesting = 0;
uint8_t savedKind = 0;
WideString savedText;

TStatusBar* Bar() { return MainForm() ? MainForm()->StatusBar() : nullptr; }
}  // namespace

int32_t& StatusMessageNesting() { return nesting; }

void SaveStatusMessage() {
  // Only the outermost save records the message; inner ones just count. After two saves the first
  // restore lowers the count to 1 and leaves the bar alone, and the second puts the message back.
  if (nesting++ > 0) return;
  TStatusBar* bar = Bar();
  savedKind = bar ? bar->MessageKind : 0;
  savedText = bar ? bar->MessageText : WideString();
}

void RestoreStatusMessage() {
  // A restore without a save is ignored, so the count cannot go negative here and upset the next
  // pair.
  if (nesting <= 0) return;
  if (--nesting > 0) return;
  if (TStatusBar* bar = Bar()) bar->SetMessage(savedKind, savedText);
  savedText.clear();
}

void ShowStatusMessage(const WideString& text) {
  // An empty text brings the panels back, otherwise the message is shown without a progress bar.
  if (TStatusBar* bar = Bar()) bar->SetMessage(text.empty() ? 0 : 2, text);
}

// ---- Progress

namespace {
// The status bar's range is 32-bit: larger totals are scaled down.
int32_t Scaled(int64_t value, int64_t total) {
  // Position and total must be scaled with the same total to keep their ratio. A total of
  // 6,000,000,000 gives the divisor 2 + 1 = 3 and so a range of 2,000,000,000; the added 1 keeps
  // the result within 32 bits. Negative values become 0.
  if (total <= 0x7FFFFFFF) return static_cast<int32_t>(std::max<int64_t>(0, value));
  return static_cast<int32_t>(std::max<int64_t>(0, value) / (total / 0x7FFFFFFF + 1));
}

void ShowProgress() {
  TProgressDisplay& p = ProgressDisplay();
  TStatusBar* bar = Bar();
  if (!bar) return;
  // The range is set first because SetProgress clamps the position to it.
  bar->ProgressMin = 0;
  bar->ProgressMax = Scaled(p.Total, p.Total);
  bar->SetMessage(1, p.Caption);
  bar->SetProgress(Scaled(p.Position, p.Total));
  // SetMessage and SetProgress skip the repaint when their own values are unchanged, which would
  // miss a changed range.
  bar->Invalidate();
}
}  // namespace

TProgressDisplay& ProgressDisplay() {
  static TProgressDisplay p;
  return p;
}

void BeginProgressDisplay(int64_t total, const WideString& caption) {
  TProgressDisplay& p = ProgressDisplay();
  // Never negative, as the clamp in SetProgressDisplay needs a total of at least 0.
  p.Total = std::max<int64_t>(0, total);
  p.Position = 0;
  p.Caption = caption;
  p.Shown = true;
  ++p.Runs;
  ShowProgress();
}

void InstallStatusDisplay() {
  TInterfaceLink& link = InterfaceLink();
  link.StatusMessage = ShowStatusMessage;
  link.Progress.Begin = BeginProgressDisplay;
  link.Progress.BeginForFile = BeginProgressDisplayForFile;
  link.Progress.Set = SetProgressDisplay;
  link.Progress.End = EndProgressDisplay;
  link.Progress.Suspend = SaveProgressState;
  link.Progress.Resume = RestoreProgressState;
}

void BeginProgressDisplayForFile(int64_t total, int32_t, const WideString& text) {
  // The text is a file's path, or a caption that names the file in quotes: only the path is
  // shortened, to the caption's room less 50 pixels for the counts.
  WideString before, path = text, after;
  const size_t open = text.find(u'"');
  const size_t close = open == WideString::npos ? WideString::npos : text.find(u'"', open + 1);
  // Quotes count as naming a file only with a slash between them: Loading "a/b.txt" splits into
  // the opening words with their quote, a/b.txt, and the closing quote. Otherwise the whole text
  // is treated as the path.
  if (close != WideString::npos && text.find(u'/', open) < close) {
    before = text.substr(0, open + 1);
    path = text.substr(open + 1, close - open - 1);
    after = text.substr(close);
  }
  TCanvas& canvas = MeasureCanvas();
  // The font must be set before anything is measured, or the widths would not be those of the
  // interface font.
  SetUiFont(canvas, InterfaceMetrics().InterfaceFont.Pixels);
  const auto measure = [&canvas](const WideString& t) { return canvas.TextWidth(t); };
  TStatusBar* bar = Bar();
  // Without a bar 400 pixels are assumed. Long words around the path can make the result negative,
  // hence the max with 0 below.
  const int32_t room = (bar ? bar->ProgressCaptionRoom() : 400) - ScaleByGuiFont(50) - measure(before) - measure(after);
  BeginProgressDisplay(total, before + ShortenPathToWidth(path, measure, std::max(0, room), false) + after);
}

void SetProgressDisplay(int64_t position) {
  TProgressDisplay& p = ProgressDisplay();
  p.Position = std::clamp<int64_t>(position, 0, p.Total);
  if (TStatusBar* bar = Bar()) bar->SetProgress(Scaled(p.Position, p.Total));
}

// Total and Position stay as they were; clearing Shown is what makes a later SaveProgressState do
// nothing.
void EndProgressDisplay(bool showFull) {
  TProgressDisplay& p = ProgressDisplay();
  TStatusBar* bar = Bar();
  if (bar && bar->Visible()) {
    // Fills the bar before the switch back to the panels.
    if (showFull) bar->SetProgress(bar->ProgressMax);
    bar->SetMessage(0, WideString());
    bar->Invalidate();
  }
  p.Caption.clear();
  p.Shown = false;
}

void SaveProgressState() {
  TProgressDisplay& p = ProgressDisplay();
  // Without a shown progress no restore is counted either, so the matching RestoreProgressState
  // does nothing.
  if (!p.Shown) return;
  p.SavedTotal = p.Total;
  p.SavedPosition = p.Position;
  p.SavedCaption = p.Caption;
  ++p.PendingRestores;
}

void RestoreProgressState() {
  TProgressDisplay& p = ProgressDisplay();
  if (p.PendingRestores <= 0) return;
  --p.PendingRestores;
  p.Total = p.SavedTotal;
  p.Position = p.SavedPosition;
  p.Caption = p.SavedCaption;
  // The run may have been ended by another one in between, so the shown flag and the bar are set
  // up again in full. Runs is not raised, as this is no new run.
  p.Shown = true;
  ShowProgress();
}
