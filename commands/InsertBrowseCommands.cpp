// The edit group's ids that insert symbols, rules, drop caps, clip art and fields, select the
// caret's page, centre the window, open the Go To dialog and the change-case menu, and browse by
// graphic, page and the overused-words pages.
#include "commands/InsertBrowseCommands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "commands/StandIns.h"
#include "dialogs/GoTo.h"
#include "dialogs/SmallDialogs.h"
#include "dialogs/Symbols.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/FieldResults.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "controls/CommandBar.h"
#include "controls/PopupWindows.h"
#include "controls/ScrollBarEx.h"
#include "docwindow/Clipboard.h"
#include "docwindow/DocForm.h"
#include "files/ClipLibrary.h"
#include "foundation/BandServices.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageIds.h"
#include "foundation/Paths.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr TAreaSet kBodyLines = AreaSet({0});
// Undo captions count from the first operation caption message.
constexpr uint8_t kCaptionInsertField = 46;
constexpr uint8_t kCaptionHorizontalLine = 65;
// The dispatcher's state bit that marks an insertion of the program's own fragment.
constexpr uint32_t kOwnFragment = 0x80;

int32_t ParIndexOf(const TLine& line) { return line.Par ? line.Par->GetIndex() : -1; }

// The body text of a laid-out page, from its first line to the end of its last; false when the
// page holds no body line.
bool PageTextRange(TDoc& d, int32_t page, TTextRange& out) {
  if (!d.Pages || page < 0 || page >= d.Pages->Count) return false;
  TPage* pg = d.Pages->Get<TPage>(page);
  TLine* first = pg->FindFirstLine(kBodyLines);
  TLine* last = pg->FindLastLine(kBodyLines);
  if (!first || !last || ParIndexOf(*first) < 0 || ParIndexOf(*last) < 0) return false;
  out = TTextRange{{{ParIndexOf(*first), first->PosStart}, page, 0},
                   {{ParIndexOf(*last), last->PosStart + last->PosCount}, page, 0}};
  return true;
}

void SelectCurrentPage(TDoc& d) {
  d.FormatAllPages();
  TTextRange r;
  if (!PageTextRange(d, d.CaretPage(), r)) return;
  const int32_t endLength = d.ParLength(r.End.Pos.Par);
  d.SelectRange(r.Start.Pos.Par, r.Start.Pos.Offset, r.End.Pos.Par, std::min(r.End.Pos.Offset, endLength), 0);
  d.EnsureCaretVisible(0);
  if (d.HasSelection()) d.AnchorAtSelectionStart();
  d.StartMatchHighlight();
  ApplyMouseToolToSelection();
}

// The next or previous page with body text; the view goes to its top and the caret to its first
// line.
bool BrowsePage(TDoc& d, bool forward) {
  d.FormatAllPages();
  const int32_t count = d.Pages ? d.Pages->Count : 0;
  for (int32_t p = d.CaretPage() + (forward ? 1 : -1); p >= 0 && p < count; p += forward ? 1 : -1) {
    TTextRange r;
    if (!PageTextRange(d, p, r)) continue;
    d.DropSelection(0);
    d.SetCaret(r.Start.Pos.Par, r.Start.Pos.Offset, 0, -1);
    d.ScrollToY(d.GetPageRect(p).top);
    return true;
  }
  return false;
}

// The nearest picture or shape other than a horizontal rule: an inline one is selected, the
// caret goes to a floating one's anchor.
bool BrowseGraphic(TDoc& d, bool forward) {
  const TTextPos from = forward ? (d.HasSelection() ? d.Selection->Active()->End.Pos : d.Caret.Pos)
                                : (d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos);
  const int32_t story = d.StoryOfPar(from.Par);
  bool found = false, inlineShape = false;
  TTextPos best{};
  auto consider = [&](const TTextPos& at, bool isInline) {
    if (d.StoryOfPar(at.Par) != story) return;
    const int c = CompareTextPos(at, from);
    if (forward ? c <= 0 : c >= 0) return;
    if (found && (forward ? CompareTextPos(at, best) >= 0 : CompareTextPos(at, best) <= 0)) return;
    best = at;
    inlineShape = isInline;
    found = true;
  };
  for (int32_t p = 0; p < d.ParCount(); ++p)
    for (int32_t o = 0; o + 1 < d.ParLength(p); ++o)
      if (TShape* s = d.GetInlineObjectAt(p, o); s && !s->IsHorizontalRule()) consider(TTextPos{p, o}, true);
  for (int32_t i = 0; i < d.Fields->Count; ++i) {
    TField* f = d.Fields->Get<TField>(i);
    TTextRange r;
    if (f->Kind == fkAnchoredObject && f->Object && !f->Object->IsHorizontalRule() && d.CopyFieldRange(f, r))
      consider(r.Start.Pos, false);
  }
  if (!found) return false;
  if (inlineShape) {
    d.SelectRange(best.Par, best.Offset, best.Par, best.Offset + 1, 0);
  } else {
    d.DropSelection(0);
    d.SetCaret(best.Par, best.Offset, 0, -1);
  }
  d.EnsureCaretVisible(0);
  return true;
}

// Half of what the document is wider than the window, the vertical place kept.
void CenterHorizontally(TDoc& d) {
  if (!d.Form) return;
  const int32_t x = (d.ExtentX - d.Form->ClientWidth()) / 2;
  d.ScrollTo(TPoint{x, d.ScrollY});
}

// A horizontal rule as wide as the page's text, in a paragraph of its own.
void InsertHorizontalLine(TDoc& d) {
  TPageParams page{};
  d.GetCaretPageParams(page);
  const int32_t width = std::max<int32_t>(15, page.Width - page.MarginLeft - page.MarginRight);
  const TTextPos at = d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos;
  const TTextPos end = d.HasSelection() ? d.Selection->Active()->End.Pos : d.Caret.Pos;
  std::string rtf = "{\\rtf1\\ansi";
  if (at.Offset > 0) rtf += "\\par ";
  rtf += "{\\pict{\\*\\picprop{\\sp{\\sn fHorizRule}{\\sv 1}}}\\picwgoal" + std::to_string(width) +
         "\\pichgoal30\\pngblip}";
  if (end.Offset < d.ParLength(end.Par) - 1) rtf += "\\par ";
  rtf += "}";
  TPasteRequest request;
  request.Source = 2;
  request.Mode = kStandardPasteMode;
  request.Memory = &rtf;
  const uint32_t old = CommandStateFlags();
  CommandStateFlags() |= kOwnFragment;
  d.CaptionOverride = kCaptionHorizontalLine;
  d.DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  CommandStateFlags() = old;
}

// The drop-cap dialog edits the last drop-cap settings; "no drop cap" removes the one there.
void InsertDropCap(TDoc& d) {
  TDropCapOptions options;
  options.Position = GeneralOptions.DropCapProps[0];
  options.Lines = GeneralOptions.DropCapProps[1];
  options.FontName = GeneralOptions.DropCapFont;
  if (!ExecuteDropCapForm(options)) return;
  GeneralOptions.DropCapProps[0] = options.Position;
  GeneralOptions.DropCapProps[1] = options.Lines;
  GeneralOptions.DropCapFont = options.FontName;
  if (options.Position == 0) {
    ExecuteCommand(15132);
    return;
  }
  d.DoOperation3(okFormatDropCaps, 0, 1, reinterpret_cast<TOpArg>(&options));
}

// The field dialog's field, inserted as one undo step.
void InsertFieldFromDialog(TDoc& d) {
  int32_t type = 0;
  WideString code;
  if (!RunFieldDialog(type, code)) return;
  const int32_t count = d.History->Count;
  {
    std::optional<TInsertionLanguageScope> inLanguage;
    if (FieldResultDependsOnLanguage(type)) inLanguage.emplace(d, d.GetSelectionLanguage());
    d.DoOperation2(okInsertField, type, reinterpret_cast<TOpArg>(&code));
  }
  for (int32_t i = count; i < d.History->Count; ++i) {
    TOperation* op = d.History->Get<TOperation>(i);
    op->Caption = kCaptionInsertField;
    if (i > count) op->Flags |= ofChained;
  }
}

// The chosen file read at the selection as a paste of that file would read it.
void InsertFileFromDialog(TDoc& d) {
  WideString path;
  if (!RunInsertFileDialog(path) || path.empty()) return;
  TPasteRequest request;
  request.Source = 1;
  request.Mode = kStandardPasteMode;
  request.Text = path;
  request.Word = d.Selection ? d.Selection->Count() : 0;
  d.DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
}

// The clip library's picture folder, made when missing, for the picture dialog.
void InsertClipArt() {
  WideString folder = ClipLibraryFolder() + u"Images";
  ForceDirectories(folder);
  ExecuteCommandWithParam(204500, &folder);
}

// The browse-object tool window, made on first use and kept for the process.
TFloatingToolbar* browseTool = nullptr;

// The work area of the screen that holds a point.
TRect WorkAreaAt(TPoint p) {
  for (const TMonitorMetrics& m : InterfaceMetrics().Monitors)
    if (m.Bounds.Contains(p.x, p.y)) return m.WorkArea;
  return InterfaceMetrics().Monitors.empty() ? PrimaryScreenRect() : InterfaceMetrics().Monitors.front().WorkArea;
}

// Shows the tool window to the left of the document window's middle browse button, kept inside
// the screen's work area.
void SelectBrowseObject(TDoc& d) {
  if (!browseTool) browseTool = new TFloatingToolbar(nullptr, 0);
  TFloatingToolbar& tool = *browseTool;
  const int32_t w = tool.Width(), h = tool.Height();
  TPoint anchor{0, 0};
  auto* form = dynamic_cast<TDocForm*>(d.Form);
  if (form && form->VertBar && form->VertBar->PartVisible(TScrollBarEx::sbBrowseMiddle)) {
    const TRect button = form->VertBar->PartRect(TScrollBarEx::sbBrowseMiddle);
    const TPoint origin = form->VertBar->ScreenToClient({0, 0});
    anchor = TPoint{button.left - origin.x, (button.top + button.bottom) / 2 - origin.y};
  }
  const TRect work = WorkAreaAt(anchor);
  const int32_t x = std::clamp(anchor.x - w, work.left, std::max(work.left, work.right - w));
  const int32_t y = std::clamp(anchor.y - h / 2, work.top, std::max(work.top, work.bottom - h));
  tool.Pinned = TPoint{x, y};
  tool.HasPinned = true;
  tool.SetBounds(x, y, w, h);
  tool.Show();
  if (tool.Bar) tool.Bar->UpdateButtonStates();
}

}  // namespace

void HideBrowseObjectWindow() {
  if (browseTool) browseTool->Hide();
}

TFloatingToolbar* BrowseObjectWindow() { return browseTool; }

bool ExecuteInsertBrowseCommand(TDoc& d, TCommandId id) {
  switch (id) {
    case 3580: ShowSymbolWindow(); break;
    case 3590: InsertHorizontalLine(d); break;
    case 3595: InsertDropCap(d); break;
    case 3605: InsertClipArt(); break;
    case 3620: InsertFileFromDialog(d); break;
    case 3630: InsertFieldFromDialog(d); break;
    case 3805: SelectCurrentPage(d); break;
    case 4040: InvokeBandCommand(4040); break;
    case 4220: CenterHorizontally(d); break;
    case 4500: ShowGoToForm(); break;
    case 4227: SelectBrowseObject(d); break;
    default: return false;
  }
  return true;
}

bool BrowseByKind(TDoc& d, int32_t kind, bool forward) {
  switch (kind) {
    case 1: return BrowseGraphic(d, forward);
    case 4: return BrowsePage(d, forward);
    case 10: case 11:
      PressOverusedWordsButton(kind == 10 ? 0 : 1, forward);
      return true;
    default: return false;
  }
}
