// The caret: its position, its pixel rectangle, the typing format that sizes it, and the
// scrolling that keeps it in sight.
#include <algorithm>
#include <cstdlib>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Operations.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/DocView.h"
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"

namespace {

// Turns the unset marker into 0, so that an unset format value can go into arithmetic or a test as
// if it were plain.
int32_t Defined(int32_t v) { return v == kUndefined32 ? 0 : v; }

}  // namespace

// ----- Placing the caret ------------------------------------------------------------------------

void TDoc::SetCaret(int32_t par, int32_t offset, uint8_t options, int32_t lineHint) {
  // With no paragraphs the clamp below would get an upper bound of -1, which std::clamp does not
  // allow.
  if (ParCount() == 0) return;
  par = std::clamp(par, 0, ParCount() - 1);
  // A cell continuing a vertical merge holds no text of its own: the caret goes past it.
  while (par + 1 < ParCount() && IsTablePar(par) && !IsRowEndPar(par)) {
    // Each turn skips one continuation cell. If cells 1 and 2 of a row continue merges and cell 3
    // does not, a caret sent to cell 1 ends in the first paragraph of cell 3. A row-end paragraph
    // or an ordinary cell ends the loop.
    TTableRow* row = GetTableRow(par);
    const int32_t cell = GetCellIndex(par);
    if (!row || cell < 0 || cell >= row->Format.CellCount || !row->Format.Cells[cell].IsContinuation()) break;
    par = GetCellLastPar(par) + 1;
    // The offset was meant for the cell just skipped and has no meaning in the next one.
    offset = 0;
  }
  TLinePos pos{};
  pos.Pos.Par = par;
  pos.Pos.Offset = std::clamp(offset, 0, ParLength(par));
  pos.Line = lineHint;
  MakeVisible(pos, lineHint == 0x7FFFFFFF ? 1 : 0);
  MoveCaretTo(pos, options);
}

// Only the paragraph and offset of pos are used; its Line is replaced by the hint 0.
void TDoc::SetCaretToPos(const TLinePos& pos, uint8_t options) { SetCaret(pos.Pos.Par, pos.Pos.Offset, options, 0); }

// As SetCaretToPos, but the hint asks for the last line of the paragraph instead of the first.
void TDoc::SetCaretToPosEnd(const TLinePos& pos, uint8_t options) {
  SetCaret(pos.Pos.Par, pos.Pos.Offset, options, 0x7FFFFFFF);
}

// Answers nil unless the line sits in a box and has its character positions, so callers may use
// Box and CharPixelX without further checks.
TLine* TDoc::CaretLine() {
  TLine* line = GetLine(Caret.Pos.Par, Caret.Line);
  return line && line->Box && line->Positions ? line : nullptr;
}

// Moves the caret first and refreshes its display afterwards. In options, 0x10 records the time of
// the move, 0x4 drops the selection, 0x8 leaves out the display refresh, and 0x1 allows the short
// refresh when the position has not changed.
void TDoc::MoveCaretTo(const TLinePos& pos, uint8_t options) {
  // The mask keeps the tick count from turning negative in a signed 32-bit field.
  if (options & 0x10) LastCaretMove = static_cast<int32_t>(GetTickCount() & 0x7FFFFFFF);
  // A caret move leaves the selected shapes, unless the move is part of changing them.
  if (!Flag(dsKeepSelectedShapes) && !ShapeSelectionChanged && SelectedObjects && SelectedObjects->Count > 0) {
    SelectedObjects->Clear();
    ScheduleUpdate(0);
  }
  // Point editing lasts only while its shape stays selected and the text wraps round its own
  // outline (tight or through).
  if (PointEditShape) {
    const int32_t wrap = PointEditShape->GetWrapType();
    if (!SelectedObjects || SelectedObjects->IndexOf(PointEditShape) < 0 || (wrap != 4 && wrap != 5)) {
      PointEditShape = nullptr;
      ScheduleUpdate(0);
    }
  }
  // The former position decides further down whether the short refresh will do and whether the
  // current formats follow the caret.
  const TLinePos old = Caret;
  Caret = pos;
  // The paragraph is clamped first because the limits of offset and line depend on it. A paragraph
  // that has no lines yet leaves Line as given.
  if (ParCount() > 0) {
    Caret.Pos.Par = std::clamp(Caret.Pos.Par, 0, ParCount() - 1);
    Caret.Pos.Offset = std::clamp(Caret.Pos.Offset, 0, ParLength(Caret.Pos.Par));
    TPar* par = Par(Caret.Pos.Par);
    if (par->LineCount() > 0) Caret.Line = std::clamp(Caret.Line, 0, par->LineCount() - 1);
  }
  const bool selected = HasSelection();
  // Leaving the word left by typing has it judged now (not while a word character goes in).
  if (SpellPending && !TypingWordChar && !SpellFlushing) {
    // Both ends of the word count as inside: for a word at offset 10 of length 5, carets from 10
    // to 15 leave it pending and 16 has it judged. A selection always has it judged.
    const TFoundWord& w = SpellPendingWord;
    if (selected || Caret.Pos.Par != w.Par || Caret.Pos.Offset < w.Offset || Caret.Pos.Offset > w.Offset + w.Length)
      FlushPendingSpellcheck(true);
  }
  // Without a selection there is nothing to drop, and clearing the bit keeps the short refresh
  // below open to this move.
  if (!selected) options &= ~0x4;
  if (options & 0x4) DropSelection(0);
  // Every caret move forgets the last-visited memory.
  ForgetNavigation();
  if (options & 0x8) return;

  // The refresh of the caret display. A move along its line that keeps the caret in view needs
  // nothing more.
  if ((options & 0x1) && !(options & 0x4) && !CaretRefreshForced && old.Line == Caret.Line &&
      old.Pos.Par == Caret.Pos.Par && old.Pos.Offset == Caret.Pos.Offset) {
    // Line, paragraph and offset are all as before, so the caret's picture is kept. Its
    // coordinates are computed anew first, because the visibility test reads them; a caret out of
    // view goes on to the full refresh.
    UpdateCaretCoords();
    if (IsCaretZoneVisible()) return;
  }
  // A forced refresh is asked for once and used up here.
  CaretRefreshForced = 0;
  if (!HasSelection() && ParCount() > 0) {
    CaretParFormat = Par(Caret.Pos.Par)->Format;
    if (!PendingFormatFixed) GetCharFormatAtRec(Caret, PendingFormat);
    // A caret that went elsewhere types in the format of the text it now stands in: neither the
    // format of the place it left nor one given to the caret alone goes with it.
    if (!(old.Pos == Caret.Pos)) {
      SetFlag(dsExplicitCaretFormat, false);
      SetFlag(dsKeepCharFormat, false);
      CurrentParFormat = CaretParFormat;
      // When PendingFormat is fixed it was not read from the text above, so the format at the
      // caret has to be fetched separately.
      if (PendingFormatFixed)
        GetCharFormatAtRec(Caret, CurrentCharFormat);
      else
        CurrentCharFormat = PendingFormat;
    }
  }
  const bool focused = Form && Form->Focused();
  // The system caret gets its size and picture when it is created, so the old one goes before
  // UpdateTypingFormat changes them.
  if (focused) {
    Form->HideCaret();
    if (Application().Caret().Owner == Form) Application().DestroyCaret();
  }
  if (!TypingFormatSuspended) UpdateTypingFormat();
  // The window's caret takes the picture just built.
  if (focused) Application().CreateCaret(Form, CaretWidth, CaretHeight, CaretBits);
  // The order matters: the coordinates use the metrics and offsets UpdateTypingFormat has set,
  // scrolling uses the coordinates, and the system caret is placed last because its window
  // position depends on the scroll position.
  UpdateCaretCoords();
  EnsureCaretVisible(KeyMove ? 3 : 0);
  TPoint p{ScrollX, ScrollY};
  ClampScrollPos(p);
  if (p.x != ScrollX) ScrollTo(p);
  if (focused) {
    PlaceSystemCaret();
    Application().ShowCaret(Form);
  }
  RequestUIUpdate();
}

// ----- Coordinates ------------------------------------------------------------------------------

void TDoc::UpdateCaretCoords() {
  // Without a usable line, CaretX and CaretY keep their former values; ShowPos has to allow for
  // this.
  TLine* line = CaretLine();
  if (!line) return;
  TBox* box = line->Box;
  const TPoint origin = box->ToDocCoords(box->PixelInsets.left, box->PixelInsets.top);
  // The offset is made relative to the line and held inside it: in a line starting at 20 with 10
  // positions, offset 35 is measured at position 10.
  CaretX = origin.x + line->CharPixelX(std::clamp(Caret.Pos.Offset - line->PosStart, 0, line->PosCount)) - CaretXAdjust;

  const int32_t top = line->Top + line->GetSpaceBefore();
  const TParFormat& pf = line->Par->Format;
  const int32_t rule = pf.Get(TParFormat::LineSpacingRule), spacing = pf.Get(TParFormat::LineSpacing);
  int32_t y;
  // Exact spacing is stored as a negative number: -240 gives MulDiv(-240, 80, 100) = -192, which
  // puts the baseline 192 twips below top.
  if (rule == 0 && spacing != kUndefined32 && spacing < 0) {
    // Exact spacing: the baseline stands at 80 % of the exact height below the line's top.
    y = origin.y + TwipsToPixelsY(top - MulDiv(spacing, 80, 100));
  } else {
    // From here y is the baseline, and the typing format's ascent is taken off it further down.
    // Under rule 1, spacing below 240 raises it in proportion: a plain ascent of 16 pixels at
    // spacing 180 moves it up by 16 * 60 / 240 = 4 pixels.
    y = origin.y + TwipsToPixelsY(top) + MulDiv(line->Ascent, Zoom, 1600);
    if (rule == 1 && spacing != kUndefined32 && spacing > 0 && spacing < 240)
      y -= MulDiv(MulDiv(line->PlainAscent, Zoom, 1600), 240 - spacing, 240);
  }
  int32_t ascent = CaretFontMetrics.Ascent, descent = CaretFontMetrics.Descent;
  if (TypingFormat.SmallCaps == 1) {
    ascent = MulDiv(ascent, 100, 80);
    descent = MulDiv(descent, 100, 80);
  }
  // Turns the baseline into the caret's top. For VertPos 1 the top stands ascent / 0.65 above the
  // baseline. For VertPos 2 the bottom stands descent / 0.65 below it: ascent 26 and descent 13
  // give 20 - 39 = -19, so the caret reaches from 19 above to 20 below.
  if (TypingFormat.VertPos == 1)
    y -= MulDiv(ascent, 100, 65);
  else if (TypingFormat.VertPos == 2)
    y += MulDiv(descent, 100, 65) - (ascent + descent);
  else
    y -= ascent;
  // Raise times 20 is in twips, and a positive value moves the caret up.
  y -= TwipsToPixelsY(Defined(TypingFormat.Raise) * 20) + CaretYAdjust;
  CaretY = y;
}

TRect TDoc::GetCaretRect() { return TRect{CaretX, CaretY, CaretX + CaretWidth, CaretY + CaretHeight}; }

// The caret with a margin of 14 pixels at the sides and 2 above and below. Visibility tests and
// scrolling work on this zone, so the caret does not end up tight against the window's edge.
TRect TDoc::GetCaretZone() { return TRect{CaretX - 14, CaretY - 2, CaretX + CaretWidth + 14, CaretY + CaretHeight + 2}; }

bool TDoc::IsCaretZoneVisible() {
  const TRect z = GetCaretZone(), v = GetViewRect();
  return z.left >= v.left && z.top >= v.top && z.right <= v.right && z.bottom <= v.bottom;
}

// Takes the caret from view pixels to window pixels by removing the scroll position and adding the
// text area's corner; without a form that corner is (0, 0).
TPoint TDoc::CaretWindowPos() {
  const TRect area = Form ? Form->TextRect : TRect{};
  return TPoint{area.left + CaretX - ScrollX, area.top + CaretY - ScrollY};
}

// Does nothing unless this form owns the application's caret, so another window's caret is never
// moved.
void TDoc::PlaceSystemCaret() {
  if (!Form || Application().Caret().Owner != Form) return;
  const TPoint p = CaretWindowPos();
  Application().SetCaretPos(p.x, p.y);
}

void TDoc::XorCaret(TCanvas& canvas) {
  const TPoint p = CaretWindowPos();
  canvas.XorPixels(p.x, p.y, CaretWidth, CaretHeight, CaretBits.empty() ? nullptr : CaretBits.data());
}

// ----- The typing format ------------------------------------------------------------------------

void TDoc::UpdateTypingFormat() {
  // Rebuilds what depends on the typing format: font metrics, caret size, offsets and picture.
  // UpdateCaretCoords reads these, so it has to run again afterwards.
  if (ParCount() == 0) return;
  // The insertion formats around the caret (the text before and after it) follow the caret.
  UpdateInsertionFormat(Caret, 0);
  // Comes after the update above so that a fixed pending format has the last word, but only while
  // nothing is selected.
  if (!HasSelection() && PendingFormatFixed) TypingFormat = PendingFormat;
  SelectFormatFont(this, TypingFormat, sfZoomed | sfRaised | sfSmallCaps);
  // Cleared first, so that metrics of an earlier font do not stay when no measuring font is found.
  CaretFontMetrics = {};
  if (TSharedFont* font = MeasuringFont(); font && font->Font) {
    const TTextMetrics& tm = font->Font->TextMetrics();
    CaretFontMetrics.Height = tm.Height;
    CaretFontMetrics.Ascent = tm.Ascent;
    CaretFontMetrics.Descent = tm.Descent;
  }
  // The thicknesses, colours and indicator the user chose, for the mode the Insert key set.
  const TCaretSettings settings = CaretSettingsOf(CaretRecordOf(EditOptions));
  TCaretLineInfo info{CaretFontMetrics.Height, Defined(TypingFormat.Italic) != 0};
  TCaretMetrics m;
  BuildCaretShape(this, settings, info, OvertypeMode ? 3u : 1u, IsActive(), m);
  CaretWidth = m.Width;
  CaretHeight = m.Height;
  CaretXAdjust = m.XOffset;
  CaretYAdjust = m.YOffset;
  CaretBits = CaretPicture(m);
}

// ----- Making the caret visible -----------------------------------------------------------------

int32_t TDoc::GetCaretScrollMode() { return GetPreferredCursorPosition(); }

// Builds the rectangle that should be in sight and hands it to ScrollToRect. With preference 3 it
// is the caret zone, enlarged according to placement; with the others it takes the full height of
// the caret's line.
void TDoc::EnsureCaretVisible(uint8_t placement) {
  const int32_t preferred = GetPreferredCursorPosition();
  const bool dontCare = preferred == 3;
  // Which flag holds the view still depends on the preference, so setting one of them does not
  // stop scrolling under the other.
  if (Flag(dontCare ? dsKeepView : dsKeepViewOther) || Flag(dsCaretMoving) || !Form) return;
  const int32_t windowW = Form->TextRect.Width(), windowH = Form->TextRect.Height();
  TRect z = GetCaretZone();
  TLine* line = CaretLine();
  if (dontCare) {
    const int32_t h = z.Height();
    switch (placement) {
      case 4:
        z.top -= 2 * h;
        z.bottom += 2 * h;
        break;
      case 5:
        // Asks for six zone heights of text above the caret, but no more than fits: a zone of 20
        // in a window of 100 grows by min(80, 120) = 80 and just fills it. Placement 6 does the
        // same below.
        z.top -= std::min(windowH - h, 6 * h);
        break;
      case 6:
        z.bottom += std::min(windowH - h, 6 * h);
        break;
      case 7:
        z.top = z.bottom - windowH;
        break;
      default:
        z.bottom += ScreenSize(ssCaretGap);
        break;
    }
    // Makes the zone at least 1.1 times the line's ascent high, growing upwards, so that a small
    // caret in a tall line brings the text beside it into view. The limit of nine tenths of the
    // window keeps this minimum from exceeding what can be shown.
    const int32_t ascent = line ? MulDiv(line->Ascent, Zoom, 1600) : CaretHeight;
    const int32_t m = std::min(windowH * 9 / 10, MulDiv(ascent, 11, 10));
    z.top = std::min(z.top, z.bottom - m);
  } else if (line) {
    const TPoint o = line->Box->ToDocCoords(line->Box->PixelInsets.left, line->Box->PixelInsets.top);
    const int32_t top = o.y + TwipsToPixelsY(line->Top);
    z.top = top;
    z.bottom = top + line->GetPixelHeight();
  }
  // At the start of a numbered paragraph the number comes into view with the caret.
  if (Caret.Pos.Offset == 0 && line && line->ShowsListNumber()) {
    // The zone grows to the left by the larger of the number's width and the first character's
    // position in the line, up to nine tenths of the window's width.
    const int32_t numberWidth = std::max(0, line->CharPixelX(0) - MulDiv(line->ScreenStartX, Zoom, 1600));
    const int32_t widen = std::min(windowW * 9 / 10, std::max(numberWidth, MulDiv(line->X(0), Zoom, 1600)));
    z.left -= widen;
  }
  // A zone already in full view needs no scrolling, except for placements 1 and 2, which ask for a
  // certain height in the window and not just for visibility.
  if (dontCare && placement != 1 && placement != 2) {
    const TRect v = GetViewRect();
    if (z.left >= v.left && z.top >= v.top && z.right <= v.right && z.bottom <= v.bottom) return;
  }
  ScrollToRect(z, placement, false);
}

void TDoc::ScrollToRect(TRect r, int32_t placement, bool) {
  if (!Form) return;
  int32_t x = ScrollX, y = ScrollY;
  const TRect v = GetViewRect();
  // The height is taken before the preference stretches r to a full window; the tests further down
  // need the height of the original rectangle.
  const int32_t h = r.Height(), windowW = Form->TextRect.Width(), windowH = Form->TextRect.Height();
  const int32_t preferred = Flag(dsKeepViewOther) ? 3 : GetPreferredCursorPosition();
  const bool textWidthZoom = ViewKind == 0 && FitMode == 2;
  // Key moves (placement 3) scroll a fifth of the window further sideways, so that the next few
  // moves need no scrolling. This is left out in view kind 0 with fit mode 2.
  const int32_t shift = placement == 3 && !textWidthZoom ? windowW / 5 : 0;
  // Preferences 0 to 2 replace r by a window-high rectangle with the target at a fixed place. In a
  // window of 500, a target from 1000 to 1020 gives 950 to 1450 (near the top), 760 to 1260
  // (centred) or 570 to 1070 (near the bottom).
  switch (preferred) {
    case 0:
      r.top -= windowH / 10;
      r.bottom = r.top + windowH;
      break;
    case 1:
      r.top += h / 2 - windowH / 2;
      r.bottom = r.top + windowH;
      break;
    case 2:
      r.bottom += windowH / 10;
      r.top = r.bottom - windowH;
      break;
    default:
      break;
  }
  // Scrolls right just far enough to show the right edge, plus the shift. A rectangle as wide as
  // the window or wider is aligned at its left edge instead.
  if (r.left >= v.left && v.right < r.right) {
    if (r.Width() < windowW)
      x += r.right - v.right + shift;
    else
      x = r.left;
  } else if (r.left < v.left) {
    x = r.left - shift;
  }
  if (r.top < v.top) {
    y = r.top;
  } else if (preferred == 3 && (placement == 1 || placement == 2)) {
    // Moves the target's bottom up to a line m below the window's top, and only ever scrolls down.
    // With a window of 600, placement 1 and a bottom 500 below the view's top, m is 300 and y
    // grows by 200.
    const int32_t m = placement == 1 ? windowH / 2 : std::max(windowH * 5 / 100, h);
    if (v.top + m < r.bottom) y += r.bottom - (v.top + m);
    y = std::max(y, v.top);
  } else if (v.bottom < r.bottom) {
    // A target taller than the window cannot be shown whole, so its top is shown.
    if (windowH > h)
      y += r.bottom - v.bottom;
    else
      y = r.top;
  }
  // While keys scroll, the view goes further in the direction it is already moving, by a part of
  // the spare height: with a window of 500 and a target of 20 that is 160 for preference 3 and 48
  // for the others.
  if (KeyScrolling && h < windowH) {
    const int32_t d = preferred == 3 ? (windowH - h) / 3 : (windowH - h) / 10;
    if (y >= ScrollY && r.bottom >= ScrollY + windowH)
      y += d;
    else if (y < ScrollY)
      y -= d;
  }
  x = std::min(x, ExtentX - windowW);
  // The lower bound is applied last: an extent of 300 in a window of 500 gives 0, not -200.
  y = std::max(0, std::min(y, ExtentY - windowH));
  ScrollTo(TPoint{x, y});
}

// Scrolls a position into view by lending it the caret for a moment. The fields are set directly
// instead of through MoveCaretTo, so the selection and the pending spelling word are not touched
// by a caret move.
void TDoc::ShowPos(const TLinePos& pos) {
  const TLinePos savedCaret = Caret;
  const TCharFormat savedTyping = TypingFormat;
  const int32_t savedX = CaretX, savedY = CaretY;
  TLinePos p = pos;
  p.Line = 0x7FFFFFFF;
  MakeVisible(p, 1);
  Caret = p;
  UpdateTypingFormat();
  UpdateCaretCoords();
  EnsureCaretVisible(1);
  Caret = savedCaret;
  // Runs with the real caret back in place to rebuild its metrics, size and picture. The saved
  // typing format is put back only after this, because the update may overwrite it, and before the
  // coordinates, which read it.
  UpdateTypingFormat();
  TypingFormat = savedTyping;
  UpdateCaretCoords();
  // With no line to measure, UpdateCaretCoords left the coordinates of the shown position, so the
  // saved ones are put back.
  if (!CaretLine()) {
    CaretX = savedX;
    CaretY = savedY;
  }
}

// ----- Visibility of a range --------------------------------------------------------------------

void TDoc::FormatVisiblePages() {
  // Lays out pages up to one past the last visible: if that is page 3, the loop goes on until five
  // pages (0 to 4) exist. The last visible page is asked for again each time, as layout may change
  // it.
  while (!FormattingComplete && LaidOutPageCount(*this) <= LastVisiblePage() + 1) {
    const int32_t before = LaidOutPageCount(*this);
    Paginate(before, LastVisiblePage() + 1);
    if (LaidOutPageCount(*this) == before) break;  // nothing more could be laid out
  }
}

namespace {

// A line of the range shows a part of it inside the visible rectangle.
bool LineShowsRange(TDoc& doc, TLine& line, const TTextRange& range, const TRect& visible) {
  // A line without a paragraph, box or positions cannot be measured and counts as not showing.
  if (!line.Par || !line.Box || !line.Positions) return false;
  const int32_t par = line.Par->GetIndex();
  if (par < range.Start.Pos.Par || par > range.End.Pos.Par) return false;
  TTextRange lineRange;
  line.GetRange(lineRange);
  TTextRange common;
  if (!IntersectTextRanges(&common, lineRange, range)) return false;
  TBox* box = line.Box;
  const TPoint o = box->ToDocCoords(box->PixelInsets.left, box->PixelInsets.top);
  // Where the common part begins or ends in another paragraph, the line's own edge is used, since
  // that offset does not belong to this line.
  const int32_t first = common.Start.Pos.Par == par ? common.Start.Pos.Offset : line.PosStart;
  const int32_t last = common.End.Pos.Par == par ? common.End.Pos.Offset : line.PosStart + line.PosCount;
  TRect r{o.x + line.CharPixelX(std::clamp(first - line.PosStart, 0, line.PosCount)),
          o.y + doc.TwipsToPixelsY(line.Top),
          o.x + line.CharPixelX(std::clamp(last - line.PosStart, 0, line.PosCount)), 0};
  r.bottom = r.top + line.GetPixelHeight();
  // Trims a fifth off each side, at most 10 pixels left and right, so that a sliver at the
  // window's edge does not count: 100 by 20 pixels becomes 80 by 12.
  const int32_t dx = std::min(10, r.Width() / 5), dy = r.Height() / 5;
  r = TRect{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
  return !IntersectRects(r, visible).IsEmpty();
}

// Searches the child boxes before the box's own lines, both from last to first, and stops at the
// first line that shows part of the range.
bool BoxShowsRange(TDoc& doc, TBox& box, const TTextRange& range, const TRect& visible) {
  for (int32_t i = box.ChildCount() - 1; i >= 0; --i)
    if (TBox* child = box.Child(i); child && BoxShowsRange(doc, *child, range, visible)) return true;
  if (!box.Lines) return false;
  for (int32_t i = box.Lines->Count - 1; i >= 0; --i)
    if (TLine* line = box.Lines->Get<TLine>(i); line && LineShowsRange(doc, *line, range, visible)) return true;
  return false;
}

}  // namespace

bool TDoc::IsRangeVisible(const TTextRange& range) {
  // Pages in sight may not be laid out yet, and a range on them would be missed.
  FormatVisiblePages();
  const TRect visible = GetViewRect();
  // Layout may have ended before the last visible page, so the index is held to the pages that
  // exist.
  const int32_t last = std::min(LastVisiblePage(), LaidOutPageCount(*this) - 1);
  for (int32_t i = FirstVisiblePage(); i <= last; ++i)
    if (TPage* page = Pages->Get<TPage>(i); page && BoxShowsRange(*this, *page, range, visible)) return true;
  return false;
}
