// The left button's double click in the document window: it selects by words, paragraphs, rows or
// tables, opens the format dialogs of objects, edits symbols, jumps between a note and its mark,
// enters and leaves header and footer editing and opens the page settings outside the pages.
#include <algorithm>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Objects.h"
#include "document/Shapes.h"
#include "document/StateFlags.h"
#include "document/ViewState.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "docwindow/HotKeyRoad.h"
#include "docwindow/MouseInput.h"
#include "dialogs/Symbols.h"
#include "docwindow/StandIns.h"
#include "files/DocFormat.h"
#include "files/Encryption.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Sounds.h"
#include "layout/Boxes.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

constexpr TCommandId kPictureFormatCommand = 15000;
constexpr TCommandId kHorizontalLineFormatCommand = 15110;
constexpr TCommandId kWhiteSpaceCommand = 8110;
constexpr TCommandId kPageSettingsCommand = 260;
// The story of headers and footers, and the mask of the body and the two note stories.
constexpr uint8_t kHeaderFooterArea = 3;
constexpr uint8_t kBodyAndNotesMask = 0x7;

bool Encloses(const TBox* outer, const TBox* inner) {
  for (; outer && inner; inner = inner->Parent)
    if (inner == outer) return true;
  return false;
}

// The header or footer area of the page under a point: the slot of the part the page shows
// there (THeaderFooterSlot; -1 for none). A part is its box, or, in page view, the page's top or
// bottom margin, where a part the page does not show yet would stand.
int HeaderFooterSlotAt(TDocForm& form, const THitTestRec& hit, int32_t x, int32_t y) {
  TDoc& d = *form.Doc;
  TPage* page = DocPage(d, hit.Pos.Page);
  if (!page || d.PreviewMode) return -1;
  const int header = page->HeaderSlot >= 0 ? page->HeaderSlot : int{hfOddHeader};
  const int footer = page->FooterSlot >= 0 ? page->FooterSlot : int{hfOddFooter};
  if (hit.Box && hit.Box->Area == kHeaderFooterArea) {
    if (Encloses(page->HeaderBox, hit.Box)) return header;
    if (Encloses(page->FooterBox, hit.Box)) return footer;
  }
  // Plain text has no headers or footers; hidden white space leaves the margins off the screen.
  if (d.ViewKind != 0 || d.Format == dfTxt || (ViewOptions.Flags & kViewWhiteSpaceHidden)) return -1;
  const int32_t at = form.ClientToDoc(x, y).y - page->PixelBounds.top;
  if (at < d.TwipsToPixelsY(page->GetTopMargin())) return header;
  if (at >= page->PixelBounds.Height() - d.TwipsToPixelsY(page->GetBottomMargin())) return footer;
  return -1;
}

}  // namespace

void TDocForm::WMLButtonDblClk(TMessage& m) {
  const uint32_t keys = static_cast<uint32_t>(m.WParam) & 0xFFFF;
  const int32_t x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  EncryptionManager().AddEntropy(static_cast<uint8_t>(x + y));
  ClearPendingHotKey();
  TDocFormBase::WndProc(m);
  const uint8_t tool = MouseToolMode();
  if (!CustomizingToolbars() && AcceptsTyping() && tool != 1 && tool != 6) {
    if (tool == 3) {
      ZoomAt(x, y, true, true, ShiftOfKeys(keys));
    } else {
      TDoc& d = *Doc;
      THitTestRec hit;
      HitTest(*this, x, y, hit);
      d.SetFlag(dsKeepViewOther, true);
      const bool silent = tool == 2 || tool == 4 || tool == 5;
      if (!silent && !(SoundSettings && SoundSettings->IsDisabled(evMouseClick))) PlayEventSound(evMouseDoubleClick);
      DoubleClickAt(keys, x, y, hit);
      GoalX = INT32_MIN;
      PageKeyRect = TRect{};
      d.SetFlag(dsKeepViewOther, false);
    }
  }
  // The stamp makes a press soon after this one a triple click, whatever the double click did.
  Mouse.LastDoubleClickTime = std::max<uint32_t>(GetTickCount(), 1);
  Mouse.LastDoubleClickPos = Application().CursorPos();
}

void TDocForm::DoubleClickAt(uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit) {
  TDoc& d = *Doc;
  const bool ctrl = (keys & MK_CONTROL) != 0;
  const uint8_t add = keys == (MK_LBUTTON | MK_CONTROL) ? 4 : 0;
  // Starts a drag selection in a unit from the anchor.
  auto startDrag = [&](uint8_t unit) {
    MoveCaretVisibly(d.Anchor);
    Mouse.ButtonDownScreenPos = Application().CursorPos();
    SelectUnit = unit;
    StateFlags |= dfMouseSelecting;
    CaptureMouse();
  };

  if (hit.OnAnchorMarker || hit.Shape || hit.HandleShape) {
    ExecuteCommand(kPictureFormatCommand);
    return;
  }
  // A marker adds one more row or column (the first click added one already).
  if (PressTableMarker(*this, hit)) return;
  if (TableHandleOf(*this, hit).Kind == 3) return;

  // A header or footer area, with a part of its own or not yet, starts editing the part the page
  // shows there (made first when missing), or goes over to it from the part being edited; it is
  // never the body's text.
  // Going into another story, the caret leaves the word a Shift+click would extend from.
  const int slot = HeaderFooterSlotAt(*this, hit, x, y);
  const bool inHeaderFooter = slot >= 0;
  if (inHeaderFooter && !d.ActiveHeaderFooter) {
    SelectUnit = suChars;
    d.EditHeaderFooter(true, hit.Pos.Page, nullptr, slot);
    return;
  }
  if (inHeaderFooter) {
    TField* other = d.ShownContainer(d.GetSectionOfPage(hit.Pos.Page), slot);
    if (other && (other != d.ActiveHeaderFooter || d.HeaderFooterPage != hit.Pos.Page)) {
      SelectUnit = suChars;
      d.SetHeaderFooterMode(other, hit.Pos.Page);
      return;
    }
  }
  if (d.ActiveHeaderFooter && !inHeaderFooter) {
    THitTestRec body;
    HitTest(*this, x, y, body, kBodyAndNotesMask);
    if (body.Pos.Pos.Par != INT32_MIN) {
      SelectUnit = suChars;
      d.EditHeaderFooter(false, -1, &body.Pos);
      return;
    }
  }
  if (hit.Pos.Page < 0 && !hit.Box) {
    if (d.PreviewMode) return;
    if (hit.OnPageGap)
      ExecuteCommand(kWhiteSpaceCommand);
    else if (!d.CheckReadOnly())
      ExecuteCommand(kPageSettingsCommand);
    return;
  }
  if (hit.Pos.Pos.Par == INT32_MIN || d.IsParInactive(hit.Pos.Pos.Par)) return;

  // The table's strips: the cell strip takes the row, the column and row strips the table.
  if ((hit.InCellZone || hit.InColumnZone || hit.InRowZone) && hit.CellBox) {
    const int32_t par = hit.CellBox->CellRange.Start.Pos.Par;
    TTextRange r{};
    if (hit.InCellZone)
      d.GetRowRange(par, r);
    else
      d.GetTableRange(par, r);
    if (add) d.SaveSelectionBase();
    d.PushFlag(dsNoRectCells);
    d.SelectRange(r.Start.Pos.Par, r.Start.Pos.Offset, r.End.Pos.Par, hit.InCellZone ? r.End.Pos.Offset : 0x7FFFFFFF,
                  add);
    d.PopFlag();
    d.Anchor = r.Start;
    if (hit.InCellZone) {
      Mouse.PressCellPar = par;
      startDrag(suRows);
    } else {
      MoveCaretVisibly(d.Anchor);
    }
    return;
  }

  const uint8_t adding = ctrl ? 4 : 0;
  if (hit.OnFoldButton) {
    d.ToggleFold(hit.Pos);
    return;
  }
  if (hit.OnListNumber && MouseToolMode() == 0) {
    // The list's items at the level of the one clicked.
    if (d.ListNumberSelection) d.DropSelection(0);
    SelectListItems(hit.Pos, 2, INT32_MIN);
    return;
  }
  if (hit.InMargin) {
    // A paragraph; the shapes selected stay so.
    d.PushFlag(dsKeepSelectedShapes);
    if (adding) d.SaveSelectionBase();
    d.SelectInPar(hit.Pos.Pos.Par, 0, 0x7FFFFFFF, adding);
    d.PopFlag();
    d.Anchor = TLinePos{TTextPos{hit.Pos.Pos.Par, 0}, hit.Pos.Page, 0};
    startDrag(suParagraphs);
    return;
  }

  const TTextPos at = hit.CharPos.Pos;
  TShape* object = hit.InLineH && hit.InLineV ? d.GetInlineObjectAt(at.Par, at.Offset) : nullptr;
  if (object) {
    const TTextRange own{hit.CharPos, TLinePos{TTextPos{at.Par, at.Offset + 1}, 0, 0}};
    const bool selected = d.Selection->Count() == 1 && SameTextRange(*d.Selection->Ranges(0), own);
    if (!selected) {
      d.MoveCaretTo(hit.CharPos, 4);
      d.SelectInPar(at.Par, at.Offset, 1, 0);
    }
    if (!d.CheckReadOnly())
      ExecuteCommand(object->IsHorizontalRule() ? kHorizontalLineFormatCommand : kPictureFormatCommand);
    return;
  }

  if (TField* field = d.FindFieldAt(at, nullptr, nullptr, static_cast<uint8_t>(ftSymbol), fkField); field && EditSymbolField(field, keys))
    return;

  if (ctrl) {
    d.SaveSelectionBase();
  } else if (TField* mark = d.FindFieldOfKindAt(at, fkNoteMark, nullptr)) {
    // From a note's mark in the text to the note's own number.
    TTextRange body{};
    if (mark->LinkedField && d.CopyFieldRange(mark->LinkedField, body)) {
      d.SyncSplitPanes();
      d.MoveCaretTo(body.Start, 0x14);
      d.SetFlag(dsKeepViewOther, false);
      d.EnsureCaretVisible(0);
    }
    return;
  } else if (d.FindFieldOfKindAt(at, fkNoteNumberMark, nullptr)) {
    // From a note's own number back to its mark in the text.
    TField* body = d.FindFieldOfKindAt(at, fkNoteBody, nullptr);
    TTextRange mark{};
    if (body && body->LinkedField && d.CopyFieldRange(body->LinkedField, mark)) {
      d.SyncSplitPanes();
      d.SetFlag(dsKeepViewOther, false);
      d.SetCaretToPosEnd(mark.End, 4);
    }
    return;
  }

  // A word, or the one character under the point when it is no word's (a space, a mark).
  TFoundWord w;
  d.GetWordAt(hit.Pos, w);
  TTextRange chosen{};
  const bool hasChar = hit.InLineH && at.Offset < d.ParLength(at.Par);
  if (hasChar && (w.Length <= 0 || w.Par != at.Par || at.Offset < w.Offset || at.Offset >= w.Offset + w.Length)) {
    d.SelectInPar(at.Par, at.Offset, 1, adding);
    chosen = TTextRange{TLinePos{at, hit.Pos.Page, hit.Pos.Line}, TLinePos{TTextPos{at.Par, at.Offset + 1}, 0, 0}};
  } else {
    chosen = TTextRange{hit.Pos, hit.Pos};
    if (w.Length > 0) {
      chosen.Start.Pos = TTextPos{w.Par, w.Offset};
      chosen.End.Pos = TTextPos{w.Par, w.Offset + w.Length};
    }
    d.SelectRangeRec(chosen, adding);
  }
  DoubleClickWord = chosen;
  d.Anchor = chosen.Start;
  d.Anchor.Line = hit.Pos.Line;
  WordExtendPar.Pos.Par = INT32_MIN;
  startDrag(suWords);
}

bool TDocForm::EditSymbolField(TField* field, uint32_t keys) {
  TDoc& d = *Doc;
  if ((keys & MK_CONTROL) || !field || field->Kind != fkField || field->Type != ftSymbol) return false;
  // A symbol that stands for a note's mark belongs to the note.
  for (const TField* around = field->OpenAtStart; around; around = around->OpenAtStart)
    if (around->Kind == fkNoteMark || around->Kind == fkNoteNumberMark) return false;
  TTextRange range{};
  if (!d.CopyFieldRange(field, range)) return false;
  d.SelectRangeRec(range, 0);
  WideString font;
  const int32_t code = ParseSymbolField(field->Code, font);
  TRegFont* entry = font.empty() ? nullptr : FindInstalledFont(font, 0);
  if (!entry || !entry->Installed) font = kProgramSymbolFont;
  ShowSymbolInWindow(font, code);
  return true;
}
